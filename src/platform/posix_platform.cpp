/*
 * Starts programs, makes private files and directories, and keeps window settings for the host
 * platform, with Windows branches for the shell and the temp directory. prepare turns a
 * ProcessCommand into a configured QProcess. startAndWait, using StartSettled, suspends until that
 * process has started or failed to. SystemProcess then holds standard output until someone
 * subscribes, so chunks and the end are not lost between the start and the subscription. Window
 * settings live in SystemPlatform members and are applied again whenever one changes or a window
 * is attached.
 */
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <array>
#include <coroutine>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QProcess>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <qcoro/qcoroprocess.h>

#include "platform/shell_command.h"

namespace orv {
namespace {

QProcessEnvironment environmentFor(const ProcessCommand& command) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Extra variables are laid over the whole inherited environment. A name already present is
  // overwritten, and a later duplicate in the list wins over an earlier one.
  for (const auto& [name, value] : command.extraEnvironment) env.insert(name, value);
  return env;
}

void prepare(QProcess& process, const ProcessCommand& command) {
  if (command.throughShell) {
    const QString line = shellCommandLine(hostShellFamily(), command.program, command.arguments);
#ifdef Q_OS_WIN
    process.setProgram(QStringLiteral("cmd.exe"));
    // Native arguments reach cmd.exe unchanged, so the quoting done by shellCommandLine is not
    // quoted a second time by QProcess.
    process.setNativeArguments(QStringLiteral("/c ") + line);
#else
    // A trailing command keeps the shell alive as the engine's parent: ending the shell, as
    // a closing screen does, must not end the engine itself.
    process.setProgram(QStringLiteral("/bin/sh"));
    // "exit $?" also makes the shell's exit status that of the command line.
    process.setArguments({QStringLiteral("-c"), line + QStringLiteral("; exit $?")});
#endif
  } else {
    process.setProgram(command.program);
    process.setArguments(command.arguments);
  }
  if (!command.workingDirectory.isEmpty()) process.setWorkingDirectory(command.workingDirectory);
  process.setProcessEnvironment(environmentFor(command));
}

class SystemProcess : public Process {
 public:
  SystemProcess() {
    // Standard error goes straight to this program's own standard error, so only standard output
    // reaches the chunk signals.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&process_, &QProcess::readyReadStandardOutput, this,
            [this] { deliver(process_.readAllStandardOutput()); });
    // A crash also ends in finished, so together with a failed start every way the program can end
    // closes the output.
    connect(&process_, &QProcess::finished, this, [this] { finishOutput(); });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart) finishOutput();
    });
  }
  ~SystemProcess() override {
    // The engine outlives the program: let the shell go without waiting for it.
    process_.disconnect(this);
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      // Waits at most one second for the killed program.
      process_.waitForFinished(1000);
    }
  }

  QProcess& qprocess() { return process_; }
  void terminate() override {
    // Acts only while the program is starting or running, so a call after the end does nothing.
    if (process_.state() != QProcess::NotRunning) process_.terminate();
  }
  bool outputHasEnded() const override { return ended_; }

 protected:
  // The caller subscribes only after it has resumed from the start, which is a later turn of
  // the event loop: output (or even the end) that came in between is held until then.
  void connectNotify(const QMetaMethod& signal) override {
    if (signal == QMetaMethod::fromSignal(&Process::outputChunk) ||
        signal == QMetaMethod::fromSignal(&Process::outputEnded)) {
      // The flush is queued so that it runs after connect has returned. Each new connection to
      // either signal schedules one flush.
      QMetaObject::invokeMethod(this, [this] { flushPending(); }, Qt::QueuedConnection);
    }
  }

 private:
  bool hasChunkReceiver() const {
    return isSignalConnected(QMetaMethod::fromSignal(&Process::outputChunk));
  }
  bool hasEndReceiver() const {
    return isSignalConnected(QMetaMethod::fromSignal(&Process::outputEnded));
  }
  void deliver(const QByteArray& chunk) {
    if (chunk.isEmpty()) return;
    // Once anything is held, later chunks are added to the buffer instead of being emitted, which
    // keeps the order. For example, "a" is held and then "b" arrives: both go out later as the one
    // chunk "ab".
    if (!hasChunkReceiver() || !pending_.isEmpty()) {
      pending_ += chunk;
      return;
    }
    emit outputChunk(chunk);
  }
  void finishOutput() {
    if (ended_) return;
    // The remaining output is read before the end is marked, so the last bytes are delivered
    // before outputEnded.
    deliver(process_.readAllStandardOutput());
    ended_ = true;
    // endPending_ keeps the end owed until a receiver of outputEnded exists; ended_ stays set so
    // that a second finish, such as a failed start followed by finished, is ignored.
    endPending_ = true;
    flushPending();
  }
  void flushPending() {
    // All held output goes out as one chunk, and the buffer is emptied in the same step.
    if (!pending_.isEmpty() && hasChunkReceiver()) emit outputChunk(std::exchange(pending_, {}));
    // The end is emitted only once the buffer is empty, so no receiver sees outputEnded before
    // earlier data. The flag is cleared before emitting, so the end is emitted once.
    if (endPending_ && pending_.isEmpty() && hasEndReceiver()) {
      endPending_ = false;
      emit outputEnded();
    }
  }

  QProcess process_;
  QByteArray pending_;
  bool ended_ = false;
  bool endPending_ = false;
};

// Resumes once the program is running or has failed to start. QProcess's own state signals
// are private signals, which QCoro's signal awaiting cannot carry safely, so this listens to
// started and errorOccurred itself and resumes from the event loop, once.
struct StartSettled {
  QProcess& process;
  // When the state has already left Starting, the coroutine does not suspend at all.
  bool await_ready() const { return process.state() != QProcess::Starting; }
  void await_suspend(std::coroutine_handle<> handle) {
    // done and the shared connections make the coroutine resume once, even if both signals fire;
    // the first one to arrive drops both connections.
    auto done = std::make_shared<bool>(false);
    auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
    auto resume = [done, connections, handle] {
      if (*done) return;
      *done = true;
      for (auto& c : *connections) QObject::disconnect(c);
      handle.resume();
    };
    (*connections)[0] =
        QObject::connect(&process, &QProcess::started, &process, resume, Qt::QueuedConnection);
    (*connections)[1] = QObject::connect(&process, &QProcess::errorOccurred, &process, resume,
                                         Qt::QueuedConnection);
  }
  void await_resume() const {}
};

// Starts the program and waits until it is running or has failed to start. (A start that
// fails must not wait out a timeout: a missing program is an answer, not a hang.)
QCoro::Task<bool> startAndWait(QProcess& process) {
  auto started = std::make_shared<bool>(false);
  // This direct connection records whether started fired, since StartSettled resumes on either
  // signal without telling which one it was.
  const auto watch = QObject::connect(&process, &QProcess::started, [started] { *started = true; });
  process.start();
  co_await StartSettled{process};
  QObject::disconnect(watch);
  co_return *started;
}

}  // namespace

SystemPlatform::SystemPlatform() = default;

QCoro::Task<Result<std::shared_ptr<Process>>> SystemPlatform::start(ProcessCommand command) {
  // The SystemProcess is shared so that the caller owns it after the start; if the start fails it
  // is dropped with the coroutine.
  auto process = std::make_shared<SystemProcess>();
  prepare(process->qprocess(), command);
  const bool started = co_await startAndWait(process->qprocess());
  if (!started) {
    // The failure carries QProcess's own description, for example for a program that does not
    // exist.
    co_return Result<std::shared_ptr<Process>>::failure(process->qprocess().errorString());
  }
  co_return std::shared_ptr<Process>(process);
}

QCoro::Task<RunResult> SystemPlatform::run(ProcessCommand command) {
  QProcess process;
  prepare(process, command);
  RunResult result;
  const bool started = co_await startAndWait(process);
  if (!started) {
    result.errorOutput = process.errorString().toUtf8();
    co_return result;
  }
  // -1 waits with no time limit.
  co_await qCoro(process).waitForFinished(-1);
  // A crash reports exit code -1 rather than the code QProcess holds.
  result.exitCode =
      process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.output = process.readAllStandardOutput();
  result.errorOutput = process.readAllStandardError();
  co_return result;
}

Result<QString> ensurePrivateDirectory(const QString& base, const QString& name) {
  const QString path = QDir(base).absoluteFilePath(name);
  const QByteArray native = QFile::encodeName(path);
  // EEXIST is accepted so that a directory made by an earlier run is reused. It is then checked
  // like a new one: lstat rejects a link or a file in its place.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    return Result<QString>::failure(QStringLiteral("Cannot create %1: %2")
                                        .arg(path, QString::fromLocal8Bit(strerror(errno))));
  }
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Result<QString>::failure(QStringLiteral("%1 is not a directory").arg(path));
  }
  // The owner must be the current user and group and others must have no access. For example, mode
  // 0755 fails because 0755 & 077 is 055.
  if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return Result<QString>::failure(
        QStringLiteral("%1 is not private to the current user").arg(path));
  }
  return path;
}

Result<QString> SystemPlatform::tempDir() {
#ifdef Q_OS_WIN
  return QDir::toNativeSeparators(QDir::tempPath());
#else
  // The runtime directory is preferred; the system temp directory is used when it is unset or
  // missing. The user id in the name gives each user a separate directory under a shared base.
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty() || !QDir(base).exists()) base = QDir::tempPath();
  return ensurePrivateDirectory(base, QStringLiteral("orvalis-%1").arg(::getuid()));
#endif
}

QCoro::Task<Status> SystemPlatform::writeFile(QString path, QByteArray content) {
  // QSaveFile replaces the target only at commit, so a failed open, a short write or a failed
  // commit leaves any earlier file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
      !file.commit()) {
    co_return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  }
  co_return success();
}

QCoro::Task<Status> SystemPlatform::createPrivateFile(QString path, QByteArray content) {
  const QByteArray native = QFile::encodeName(path);
  // O_EXCL fails on an existing path, O_NOFOLLOW refuses a link, and mode 0600 applies from the
  // moment of creation.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) {
    co_return Status::failure(
        QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
  }
  qsizetype written = 0;
  while (written < content.size()) {
    // A short write is continued from where it stopped; an interrupted one (EINTR) is retried.
    const ssize_t n = ::write(fd, content.constData() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const QString why = QString::fromLocal8Bit(strerror(errno));
      ::close(fd);
      ::unlink(native.constData());
      co_return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, why));
    }
    written += n;
  }
  ::close(fd);
  co_return success();
}

Status SystemPlatform::deleteFile(QString path) {
  QFile file(path);
  // exists() follows links, so a dangling link reads as missing; the isSymLink test makes such a
  // link still be removed.
  if (!file.exists() && !QFileInfo(path).isSymLink()) return success();
  if (!file.remove()) {
    return Status::failure(QStringLiteral("Cannot delete %1: %2").arg(path, file.errorString()));
  }
  return success();
}

QCoro::Task<bool> SystemPlatform::canOpenUrl(QUrl url) {
  const QString scheme = url.scheme().toLower();
  // Only http and https URLs with a host pass, so a file URL or a mailto link gives false. This
  // check is separate from openUrl.
  co_return url.isValid() && !url.host().isEmpty() &&
      (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QCoro::Task<bool> SystemPlatform::openUrl(QUrl url) {
  co_return QDesktopServices::openUrl(url);
}

void SystemPlatform::setWindowTitle(QString title) {
  // Each setter stores its value, so settings given before a window is attached are applied when
  // attachWindow runs.
  title_ = std::move(title);
  applyWindowSettings();
}

void SystemPlatform::setWindowMinimumSize(QSize size) {
  minimumSize_ = size;
  applyWindowSettings();
}

void SystemPlatform::setWindowFrame(QRect frame) {
  frame_ = frame;
  applyWindowSettings();
}

void SystemPlatform::attachWindow(QWindow* window) {
  window_ = window;
  applyWindowSettings();
}

void SystemPlatform::applyWindowSettings() {
  // Settings that were never given stay unset and are not applied.
  if (!window_) return;
  if (title_) window_->setTitle(*title_);
  if (minimumSize_) window_->setMinimumSize(*minimumSize_);
  if (frame_) window_->setGeometry(*frame_);
}

}  // namespace orv
