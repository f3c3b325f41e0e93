#pragma once

// A stand-in for the operating system: records every call, keeps files and secrets in memory,
// lets a test feed process output and move virtual time forward.

#include <QMap>
#include <QStringList>
#include <map>

#include "platform/platform.h"

namespace orv::test {

class FakeClock : public Clock {
 public:
  explicit FakeClock(qint64 startMs = 1'700'000'000'000) : now_(startMs) {}
  qint64 nowMs() const override { return now_; }
  std::unique_ptr<TimerHandle> schedule(int ms, bool repeat, std::function<void()> fn) override;

  // Moves time forward, firing every timer that falls due, in due order.
  void advance(qint64 ms);
  void setNow(qint64 ms) { now_ = ms; }
  int pendingTimers() const;

 private:
  struct Entry {
    qint64 due;
    int period;
    std::function<void()> fn;
    std::shared_ptr<bool> alive;
  };
  qint64 now_;
  quint64 nextId_ = 0;
  std::map<quint64, Entry> timers_;
};

class FakeProcess : public Process {
 public:
  explicit FakeProcess(ProcessCommand command) : command(std::move(command)) {}
  void terminate() override { ++terminateCalls; }
  bool outputHasEnded() const override { return ended; }

  void feed(const QByteArray& chunk) { emit outputChunk(chunk); }
  void end() {
    ended = true;
    emit outputEnded();
  }

  ProcessCommand command;
  int terminateCalls = 0;
  bool ended = false;
};

class FakeVault : public CredentialVault {
 public:
  QCoro::Task<Result<std::optional<QString>>> read(QString key) override;
  QCoro::Task<Status> write(QString key, QString value) override;
  QCoro::Task<Status> remove(QString key) override;

  QMap<QString, QString> entries;
  bool failing = false;  // every call fails, as when no vault is available
};

class FakePlatform : public Platform {
 public:
  FakePlatform();

  Clock& clock() override { return clock_; }
  CredentialVault& vault() override { return vault_; }
  QCoro::Task<Result<std::shared_ptr<Process>>> start(ProcessCommand command) override;
  QCoro::Task<RunResult> run(ProcessCommand command) override;
  Result<QString> tempDir() override;
  QCoro::Task<Status> writeFile(QString path, QByteArray content) override;
  QCoro::Task<Status> createPrivateFile(QString path, QByteArray content) override;
  Status deleteFile(QString path) override;
  QCoro::Task<bool> canOpenUrl(QUrl url) override;
  QCoro::Task<bool> openUrl(QUrl url) override;
  void setWindowTitle(QString title) override;
  void setWindowMinimumSize(QSize size) override;
  void setWindowFrame(QRect frame) override;

  FakeClock& fakeClock() { return clock_; }
  FakeVault& fakeVault() { return vault_; }
  // Every process started so far, in order.
  std::shared_ptr<FakeProcess> lastProcess() const;
  QList<std::shared_ptr<FakeProcess>> processes;
  // What a run() of a program returns, by program name.
  QMap<QString, RunResult> runResults;

  // One line per call, in order: "start <program> <args...>", "run ...", "write <path>",
  // "createPrivate <path>", "delete <path>", "open <url>", "canOpen <url>", "title <t>",
  // "minimumSize <w>x<h>", "frame <x>,<y> <w>x<h>".
  QStringList calls;
  QStringList callsStartingWith(const QString& prefix) const;

  struct File {
    QByteArray content;
    bool privateToUser = false;
  };
  QMap<QString, File> files;
  QString temp = QStringLiteral("/fake-tmp");
  bool startFails = false;
  bool canOpen = true;
  bool writesFail = false;

 private:
  FakeClock clock_;
  FakeVault vault_;
};

}  // namespace orv::test
