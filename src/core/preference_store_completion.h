#pragma once

// A one-shot result that coroutines can co_await: the store completes it when a change has
// been persisted. Several coroutines may wait on the same one.

#include <coroutine>
#include <memory>
#include <vector>

#include "core/result.h"

namespace orv::prefs_detail {

class Completion {
 public:
  bool done() const { return done_; }
  const Status& result() const { return result_; }

  // Stores the result and resumes every waiter, in the order they began waiting.
  void complete(Status result) {
    if (done_) return;
    done_ = true;
    result_ = std::move(result);
    auto waiters = std::move(waiters_);
    for (auto h : waiters) h.resume();
  }

  struct Awaiter {
    std::shared_ptr<Completion> c;
    bool await_ready() const noexcept { return c->done_; }
    void await_suspend(std::coroutine_handle<> h) { c->waiters_.push_back(h); }
    Status await_resume() const { return c->result_; }
  };

 private:
  bool done_ = false;
  Status result_;
  std::vector<std::coroutine_handle<>> waiters_;
};

using CompletionPtr = std::shared_ptr<Completion>;

inline CompletionPtr makeCompletion() { return std::make_shared<Completion>(); }
inline CompletionPtr completed(Status s) {
  auto c = makeCompletion();
  c->complete(std::move(s));
  return c;
}
// co_await wait(completion) yields its Status.
inline Completion::Awaiter wait(CompletionPtr c) { return Completion::Awaiter{std::move(c)}; }

}  // namespace orv::prefs_detail
