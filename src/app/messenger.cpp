/*
 * Shows queued short messages one at a time: show appends to the queue, and next rotates them on a
 * one-shot clock timer of kDurationMs each.
 */
#include "app/messenger.h"

namespace orv {

Messenger::Messenger(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

Messenger::~Messenger() = default;

void Messenger::show(const QString& message) {
  queue_ << message;
  // No timer means nothing is on display, so the rotation starts at once.
  if (!timer_) next();
}

void Messenger::next() {
  if (queue_.isEmpty()) {
    current_.clear();
    timer_.reset();
  } else {
    current_ = queue_.takeFirst();
    shown_ << current_;
    timer_ = clock_.schedule(kDurationMs, false, [this] { next(); });
  }
  emit textChanged();
}

}  // namespace orv
