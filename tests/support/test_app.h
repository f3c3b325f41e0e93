#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/navigator.h"
#include "core/preference_store.h"
#include "support/fake_platform.h"

namespace orv::test {

// One application's worth of objects over the fake platform, for screen and navigation tests.
struct TestApp {
  FakePlatform platform;
  Navigator navigator;
  Messenger messenger{platform.clock()};
  // The store over a fresh folder and the fake vault, already open.
  QTemporaryDir prefsDir;
  PreferenceStore prefs{prefsDir.filePath(QStringLiteral("preferences.json")), platform.fakeVault()};
  bool prefsOpened = QCoro::waitFor(prefs.open()).ok();
  AppContext ctx{platform, navigator, messenger, prefs};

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
