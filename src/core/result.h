#pragma once

#include <QString>
#include <utility>
#include <variant>

namespace orv {

// The error side of a Result: a human-readable description, never a secret.
struct Error {
  QString message;
};

// A value or the reason there is none. Failures travel as values, not exceptions, because
// most of them end inside coroutines that nobody awaits.
template <typename T>
class Result {
 public:
  Result() : m_(Error{QStringLiteral("no result")}) {}
  Result(T value) : m_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : m_(std::move(error)) {}  // NOLINT

  static Result failure(QString message) { return Result(Error{std::move(message)}); }

  bool ok() const { return std::holds_alternative<T>(m_); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(m_); }
  T& value() & { return std::get<T>(m_); }
  T&& value() && { return std::get<T>(std::move(m_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  QString error() const { return ok() ? QString() : std::get<Error>(m_).message; }

 private:
  std::variant<T, Error> m_;
};

struct Done {};
using Status = Result<Done>;

inline Status success() { return Status(Done{}); }

}  // namespace orv
