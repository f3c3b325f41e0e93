#pragma once

// Helpers for the preference store's tests: console capture, a vault whose calls wait for the
// test, and file helpers.

#include <QFile>
#include <QStringList>
#include <coroutine>
#include <deque>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "platform/platform.h"

namespace orv::test {

// Collects every console line (qDebug/qWarning/...) while alive.
class ConsoleCapture {
 public:
  ConsoleCapture() { previous_ = qInstallMessageHandler(&ConsoleCapture::handle); current() = this; }
  ~ConsoleCapture() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  QStringList lines;
  QString all() const { return lines.join(QLatin1Char('\n')); }

 private:
  static ConsoleCapture*& current() {
    static ConsoleCapture* c = nullptr;
    return c;
  }
  static void handle(QtMsgType, const QMessageLogContext&, const QString& msg) {
    if (current()) current()->lines << msg;
  }
  QtMessageHandler previous_;
};

// A vault that records calls and holds each one until the test releases it.
class GatedVault : public CredentialVault {
 public:
  QCoro::Task<Result<std::optional<QString>>> read(QString key) override {
    log << QStringLiteral("read ") + key;
    co_await Gate{this};
    if (!entries.contains(key)) co_return std::optional<QString>();
    co_return std::optional<QString>(entries.value(key));
  }
  QCoro::Task<Status> write(QString key, QString value) override {
    log << QStringLiteral("write ") + key;
    co_await Gate{this};
    entries.insert(key, value);
    co_return success();
  }
  QCoro::Task<Status> remove(QString key) override {
    log << QStringLiteral("remove ") + key;
    co_await Gate{this};
    entries.remove(key);
    co_return success();
  }
  // Lets the oldest held call finish. Returns false when none is held.
  bool releaseOne() {
    if (held_.empty()) return false;
    auto h = held_.front();
    held_.pop_front();
    h.resume();
    return true;
  }
  int heldCalls() const { return int(held_.size()); }

  QMap<QString, QString> entries;
  QStringList log;

 private:
  struct Gate {
    GatedVault* v;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { v->held_.push_back(h); }
    void await_resume() const noexcept {}
  };
  std::deque<std::coroutine_handle<>> held_;
};

inline QByteArray readBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

// The plain file as JSON; null when it is missing or does not parse.
inline Json readFileJson(const QString& path) {
  auto r = parseJson(readBytes(path));
  return r.ok() ? r.value() : Json();
}

}  // namespace orv::test
