#include "platform/qt_clock.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace orv {
namespace {

class QtTimerHandle : public TimerHandle {
 public:
  QtTimerHandle(int ms, bool repeat, std::function<void()> fn) : timer_(new QTimer) {
    timer_->setSingleShot(!repeat);
    timer_->setInterval(ms);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fn));
    timer_->start();
  }
  // The handle may be destroyed from inside its own callback (a coroutine resumed by the
  // timer finishes its await), so the QTimer is only released once control is back in the
  // event loop.
  ~QtTimerHandle() override {
    if (timer_) {
      timer_->stop();
      timer_->disconnect();
      timer_->deleteLater();
    }
  }

 private:
  QPointer<QTimer> timer_;
};

}  // namespace

qint64 QtClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

std::unique_ptr<TimerHandle> QtClock::schedule(int ms, bool repeat, std::function<void()> fn) {
  return std::make_unique<QtTimerHandle>(ms, repeat, std::move(fn));
}

}  // namespace orv
