#include "screens/engine_stop.h"

#include <QCoreApplication>
#include <QDebug>
#include <QList>
#include <memory>

#include "core/engine_commands.h"
#include "platform/platform.h"

namespace orv {

namespace {

// Task killers are started and not waited for: each is kept until its output ends, whichever
// screen started it and whether or not that screen is still there.
void keepUntilEnded(std::shared_ptr<Process> process) {
  static QList<std::shared_ptr<Process>> running;
  if (process->outputHasEnded()) return;
  running.append(process);
  Process* raw = process.get();
  // Its output is not read, but taking it lets the end through.
  QObject::connect(raw, &Process::outputChunk, raw, [](const QByteArray&) {});
  QObject::connect(raw, &Process::outputEnded, raw, [raw] {
    // Not while the process is still emitting: release it from the event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [raw] { running.removeIf([raw](const auto& p) { return p.get() == raw; }); },
        Qt::QueuedConnection);
  });
}

}  // namespace

QCoro::Task<bool> stopEngines(Platform& platform) {
  if (const Result<QString> temp = platform.tempDir()) {
    if (const Status gone = platform.deleteFile(engineAuthArgument(hostFamily(), temp.value()));
        !gone)
      qWarning().noquote() << gone.error();
  } else {
    qWarning().noquote() << "No temporary folder for the credentials file:" << temp.error();
  }
  Result<std::shared_ptr<Process>> killer = co_await platform.start(taskKillerProcess(hostFamily()));
  if (!killer) {
    qWarning().noquote() << "The task killer did not start:" << killer.error();
    co_return false;
  }
  keepUntilEnded(std::move(killer).value());
  co_return true;
}

}  // namespace orv
