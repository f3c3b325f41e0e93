#pragma once

#include "platform/platform.h"

namespace orv {

// Wall-clock time and QTimer-based timers on the event thread.
class QtClock : public Clock {
 public:
  qint64 nowMs() const override;
  std::unique_ptr<TimerHandle> schedule(int ms, bool repeat, std::function<void()> fn) override;
};

}  // namespace orv
