#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/navigator.h"
#include "support/fake_platform.h"

namespace orv::test {

// One application's worth of objects over the fake platform, for screen and navigation tests.
struct TestApp {
  FakePlatform platform;
  Navigator navigator;
  Messenger messenger{platform.clock()};
  AppContext ctx{platform, navigator, messenger};

  FakeClock& clock() { return platform.fakeClock(); }

  ~TestApp() {
    // Screen states are released with deleteLater; run those deletions before the objects
    // they point at go away.
    navigator.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// Lets queued work run: coroutines awaiting a signal resume through a queued call. Posted
// events only: no timer fires and no time passes.
inline void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// Runs deferred deletions now (screen states are released with deleteLater).
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace orv::test
