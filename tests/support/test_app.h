#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/navigator.h"
#include "core/api_service.h"
#include "core/deployment_settings.h"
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
  // Nothing listens on the discard port, so a request a test did not plan for fails at once.
  // A test with a server points billingBaseAddress at it; the API reads the settings per request.
  DeploymentSettings deployment = loopbackDeployment();
  ApiService api{deployment, platform.clock()};
  AppContext ctx{platform, navigator, messenger, prefs, deployment, api};

  FakeClock& clock() { return platform.fakeClock(); }

  static DeploymentSettings loopbackDeployment() {
    DeploymentSettings s;
    s.billingBaseAddress = QUrl(QStringLiteral("http://127.0.0.1:9"));
    s.resellerId = QStringLiteral("1234567");
    s.accessKey = QStringLiteral("AbCdEf123456");
    s.signingSecret = QStringLiteral("Zq8#Made-Up!42");
    s.flagServiceAddress = QUrl(QStringLiteral("http://127.0.0.1:9/flags/"));
    s.engineDir = QStringLiteral("/usr/sbin");
    return s;
  }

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
