/*
 * Checks that the initial route stays alone on the stack for 1999 ms of fake time and is then
 * replaced by the sign-in route at exactly 2000 ms, with nothing left below it.
 */
#include <QtTest>

#include "app/vpn_app.h"
#include "support/test_app.h"

using namespace orv;
using namespace orv::test;

class SplashScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void handsOverToSignInAfterExactlyTwoSecondsLeavingNothingBelow() {
    TestApp app;
    VPNApp::registerRoutes(app.ctx);
    app.navigator.push(VPNApp().initialRoute());
    QCOMPARE(app.navigator.describe(), QStringList{"/"});
    app.clock().advance(1999);
    QCOMPARE(app.navigator.describe(), QStringList{"/"});
    // The last millisecond fires the timer, because advance runs every timer due at or before its
    // target.
    app.clock().advance(1);
    QCOMPARE(app.navigator.describe(), QStringList{"/login"});
  }
};

QTEST_GUILESS_MAIN(SplashScreenTest)
#include "test_splash_screen.moc"
