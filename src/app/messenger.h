#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "platform/platform.h"

namespace orv {

// Short messages at the bottom of the window: each shows for 4 seconds, queued one after
// another.
class Messenger : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(bool showing READ showing NOTIFY textChanged)

 public:
  static constexpr int kDurationMs = 4000;

  explicit Messenger(Clock& clock, QObject* parent = nullptr);
  ~Messenger() override;

  void show(const QString& message);

  QString text() const { return current_; }
  bool showing() const { return !current_.isEmpty() || timer_ != nullptr; }
  QStringList queued() const { return queue_; }
  // Every message shown so far in this run, in order of appearance.
  QStringList shown() const { return shown_; }

 signals:
  void textChanged();

 private:
  void next();

  Clock& clock_;
  QString current_;
  QStringList queue_;
  QStringList shown_;
  std::unique_ptr<TimerHandle> timer_;
};

}  // namespace orv
