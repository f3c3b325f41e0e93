/*
 * Starts a timer in initState that replaces the splash with the /login route after kDelayMs;
 * dispose releases it.
 */
#include "screens/splash_screen.h"

#include "app/app_context.h"
#include "app/navigator.h"

namespace orv {

void SplashScreenState::initState() {
  timer_ = app().platform.clock().schedule(kDelayMs, false, [this] {
    if (mounted()) app().navigator.replace(QStringLiteral("/login"));
  });
}

void SplashScreenState::dispose() {
  timer_.reset();
  ScreenState::dispose();
}

}  // namespace orv
