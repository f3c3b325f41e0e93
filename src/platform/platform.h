#pragma once

// The seam between the product and the operating system. Everything the product needs from the
// system goes through Platform, so all logic runs on any host and a fake can stand in for tests.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/result.h"

namespace orv {

// A pending timer. Destroying the handle cancels the timer.
class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
};

// Time and timers. Every wait in the product goes through here so tests can move time
// forward instantly.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 00:00 UTC.
  virtual qint64 nowMs() const = 0;
  // Calls fn after ms milliseconds, and every ms milliseconds after that when repeat is set,
  // until the handle is destroyed.
  virtual std::unique_ptr<TimerHandle> schedule(int ms, bool repeat, std::function<void()> fn) = 0;

  struct SleepAwaiter {
    Clock* clock;
    int ms;
    std::unique_ptr<TimerHandle> handle;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      handle = clock->schedule(ms, false, [h] { h.resume(); });
    }
    void await_resume() noexcept {}
  };
  // co_await clock.sleep(1000);
  SleepAwaiter sleep(int ms) { return SleepAwaiter{this, ms, nullptr}; }
};

// A program to start: what it is, its arguments, where it runs and what it adds to the
// inherited environment. throughShell runs it through the system command shell (cmd.exe /c on
// Windows, /bin/sh -c elsewhere), each argument quoted for that shell.
struct ProcessCommand {
  QString program;
  QStringList arguments;
  QString workingDirectory;  // empty: the program's own
  QList<QPair<QString, QString>> extraEnvironment;
  bool throughShell = false;
};

struct RunResult {
  int exitCode = -1;
  QByteArray output;
  QByteArray errorOutput;
};

// A started program whose standard output arrives as chunks.
class Process : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Process() override = default;
  // Asks the program to end. Harmless when it has ended already.
  virtual void terminate() = 0;
  virtual bool outputHasEnded() const = 0;

 signals:
  void outputChunk(const QByteArray& chunk);
  void outputEnded();
};

// The user's protected credential storage.
class CredentialVault {
 public:
  virtual ~CredentialVault() = default;
  // The stored secret, or nullopt when there is no entry of that name.
  virtual QCoro::Task<Result<std::optional<QString>>> read(QString key) = 0;
  virtual QCoro::Task<Status> write(QString key, QString value) = 0;
  // Removing a missing entry succeeds.
  virtual QCoro::Task<Status> remove(QString key) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual Clock& clock() = 0;
  virtual CredentialVault& vault() = 0;

  // Resolves once the program has started (or failed to). Output chunks are delivered from the
  // event loop afterwards, so a caller that connects right after the await misses nothing.
  virtual QCoro::Task<Result<std::shared_ptr<Process>>> start(ProcessCommand command) = 0;
  // Runs a program to completion. A program that cannot be started yields exit code -1 and
  // the reason in errorOutput.
  virtual QCoro::Task<RunResult> run(ProcessCommand command) = 0;

  // The directory for the engine's files, without a trailing separator. Private to the user.
  virtual Result<QString> tempDir() = 0;
  // Writes (replaces) a text file.
  virtual QCoro::Task<Status> writeFile(QString path, QByteArray content) = 0;
  // Creates a new file readable and writable by the current user only. Fails when the path
  // exists; never follows a link.
  virtual QCoro::Task<Status> createPrivateFile(QString path, QByteArray content) = 0;
  // Deletes a file; a missing file is no error.
  virtual Status deleteFile(QString path) = 0;

  virtual QCoro::Task<bool> canOpenUrl(QUrl url) = 0;
  virtual QCoro::Task<bool> openUrl(QUrl url) = 0;

  virtual void setWindowTitle(QString title) = 0;
  virtual void setWindowMinimumSize(QSize size) = 0;
  virtual void setWindowFrame(QRect frame) = 0;
};

}  // namespace orv
