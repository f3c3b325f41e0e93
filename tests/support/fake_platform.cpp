/*
 * Implements the in-memory platform: a virtual clock whose timers fire only inside advance, a
 * map-backed vault, and a platform that appends one line per call to calls before acting. A timer
 * is cancelled by destroying the handle schedule returned, which clears a flag shared with its
 * entry. Started processes are kept as FakeProcess objects so tests can feed them output, and
 * files live in the files map with an owner-only flag.
 */
#include "support/fake_platform.h"

namespace orv::test {
namespace {

// Its only effect is clearing the shared flag when destroyed, which is how a timer is cancelled.
class FakeTimerHandle : public TimerHandle {
 public:
  explicit FakeTimerHandle(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
  ~FakeTimerHandle() override { *alive_ = false; }

 private:
  std::shared_ptr<bool> alive_;
};

// Program and arguments are joined with spaces, so these lines serve for matching, not for
// splitting back into arguments.
QString describe(const ProcessCommand& command) {
  QStringList parts{command.program};
  parts << command.arguments;
  return parts.join(QLatin1Char(' '));
}

}  // namespace

std::unique_ptr<TimerHandle> FakeClock::schedule(int ms, bool repeat, std::function<void()> fn) {
  auto alive = std::make_shared<bool>(true);
  // A repeating timer gets a period of at least 1 ms so advance cannot refire it at the same
  // instant forever; a one-shot stores 0.
  timers_.emplace(nextId_++, Entry{now_ + ms, repeat ? std::max(ms, 1) : 0, std::move(fn), alive});
  return std::make_unique<FakeTimerHandle>(alive);
}

void FakeClock::advance(qint64 ms) {
  const qint64 target = now_ + ms;
  // All timers are rescanned after every callback, since a callback may add, cancel or reschedule
  // any of them.
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (!*it->second.alive) {
        it = timers_.erase(it);
        continue;
      }
      // Strict < keeps the lowest id among equal due times, so timers due together fire in the
      // order they were scheduled.
      if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due))
        next = it;
      ++it;
    }
    if (next == timers_.end()) break;
    // Time never moves backwards, even for an entry already overdue after setNow.
    now_ = std::max(now_, next->second.due);
    Entry entry = next->second;
    // The entry is copied first, so it can run after being erased. At now T, schedule(1000, true)
    // then advance(2500) fires at T+1000 and T+2000, leaves the entry due at T+3000, and ends at
    // T+2500.
    if (entry.period > 0) {
      next->second.due += entry.period;
    } else {
      timers_.erase(next);
    }
    // The callback may cancel or add timers, or destroy its own handle.
    entry.fn();
  }
  now_ = target;
}

int FakeClock::pendingTimers() const {
  int n = 0;
  for (const auto& [id, e] : timers_) n += *e.alive ? 1 : 0;
  return n;
}

QCoro::Task<Result<std::optional<QString>>> FakeVault::read(QString key) {
  if (failing) co_return Result<std::optional<QString>>::failure(QStringLiteral("no vault"));
  // A missing key is a success with an empty optional, distinct from the failure when failing is
  // set.
  if (!entries.contains(key)) co_return std::optional<QString>();
  co_return std::optional<QString>(entries.value(key));
}

QCoro::Task<Status> FakeVault::write(QString key, QString value) {
  if (failing) co_return Status::failure(QStringLiteral("no vault"));
  entries.insert(key, value);
  co_return success();
}

QCoro::Task<Status> FakeVault::remove(QString key) {
  if (failing) co_return Status::failure(QStringLiteral("no vault"));
  entries.remove(key);
  co_return success();
}

FakePlatform::FakePlatform() = default;

QCoro::Task<Result<std::shared_ptr<Process>>> FakePlatform::start(ProcessCommand command) {
  calls << QStringLiteral("start ") + describe(command);
  // The call is recorded even when starting fails, so tests see the attempt.
  if (startFails)
    co_return Result<std::shared_ptr<Process>>::failure(QStringLiteral("cannot start"));
  auto process = std::make_shared<FakeProcess>(command);
  processes << process;
  co_return std::shared_ptr<Process>(process);
}

QCoro::Task<RunResult> FakePlatform::run(ProcessCommand command) {
  calls << QStringLiteral("run ") + describe(command);
  co_return runResults.value(command.program, RunResult{});
}

Result<QString> FakePlatform::tempDir() { return temp; }

QCoro::Task<Status> FakePlatform::writeFile(QString path, QByteArray content) {
  calls << QStringLiteral("write ") + path;
  if (writesFail) co_return Status::failure(QStringLiteral("disk full"));
  files[path] = File{content, false};
  co_return success();
}

QCoro::Task<Status> FakePlatform::createPrivateFile(QString path, QByteArray content) {
  calls << QStringLiteral("createPrivate ") + path;
  if (writesFail) co_return Status::failure(QStringLiteral("disk full"));
  // Unlike writeFile, this refuses an existing path, so an older file has to be deleted before it
  // is created again.
  if (files.contains(path)) co_return Status::failure(QStringLiteral("exists"));
  files[path] = File{content, true};
  co_return success();
}

// This returns success whether or not the path existed.
Status FakePlatform::deleteFile(QString path) {
  calls << QStringLiteral("delete ") + path;
  files.remove(path);
  return success();
}

QCoro::Task<bool> FakePlatform::canOpenUrl(QUrl url) {
  calls << QStringLiteral("canOpen ") + url.toString();
  co_return canOpen;
}

QCoro::Task<bool> FakePlatform::openUrl(QUrl url) {
  calls << QStringLiteral("open ") + url.toString();
  co_return canOpen;
}

void FakePlatform::setWindowTitle(QString title) { calls << QStringLiteral("title ") + title; }

void FakePlatform::setWindowMinimumSize(QSize size) {
  calls << QStringLiteral("minimumSize %1x%2").arg(size.width()).arg(size.height());
}

void FakePlatform::setWindowFrame(QRect frame) {
  calls << QStringLiteral("frame %1,%2 %3x%4")
               .arg(frame.x())
               .arg(frame.y())
               .arg(frame.width())
               .arg(frame.height());
}

std::shared_ptr<FakeProcess> FakePlatform::lastProcess() const {
  return processes.isEmpty() ? nullptr : processes.last();
}

QStringList FakePlatform::callsStartingWith(const QString& prefix) const {
  QStringList out;
  for (const QString& c : calls)
    if (c.startsWith(prefix)) out << c;
  return out;
}

}  // namespace orv::test
