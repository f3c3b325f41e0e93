#pragma once

#include "app/screen_state.h"
#include "platform/platform.h"

namespace orv {

// The first screen of every run: the logo and a progress indicator, replaced by the sign-in
// screen after two seconds.
class SplashScreenState : public ScreenState {
  Q_OBJECT
 public:
  static constexpr int kDelayMs = 2000;
  using ScreenState::ScreenState;

  QString viewSource() const override { return QStringLiteral("qrc:/qml/SplashScreen.qml"); }
  QString name() const override { return QStringLiteral("/"); }
  void initState() override;
  void dispose() override;

 private:
  std::unique_ptr<TimerHandle> timer_;
};

}  // namespace orv
