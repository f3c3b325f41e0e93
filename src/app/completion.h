#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace orv {

// The result of a navigation entry (a dialog's answer, a page's pop result), delivered once
// when the entry leaves the stack. Entries removed without an answer complete with nullopt.
class Completion : public QObject {
  Q_OBJECT
 public:
  void complete(std::optional<bool> result) {
    if (done_) return;
    done_ = true;
    result_ = result;
    emit completed(result);
  }
  bool done() const { return done_; }
  std::optional<bool> result() const { return result_; }

  // Waits for the result; the shared pointer keeps the completion alive across the wait.
  static QCoro::Task<std::optional<bool>> wait(std::shared_ptr<Completion> completion) {
    if (completion->done()) co_return completion->result();
    co_return co_await qCoro(completion.get(), &Completion::completed);
  }

 signals:
  void completed(std::optional<bool> result);

 private:
  bool done_ = false;
  std::optional<bool> result_;
};

}  // namespace orv
