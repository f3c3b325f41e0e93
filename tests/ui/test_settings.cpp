/*
 * Renders the account settings screen above a placeholder dashboard and checks its loading and
 * loaded texts, the fit of its cards and the round trip to the services page. Replies are queued
 * on the fixture with replyWith before the screen opens, and waitForLoads(n) waits for the given
 * count of finished loads. The fake server's handler can hold a request back, which freezes the
 * screen in its loading state.
 */
#include <QtTest>

#include "app/vpn_app.h"
#include "screens/settings.h"
#include "support/services_fixture.h"
#include "support/ui_harness.h"

using namespace orv;
using namespace orv::test;

namespace {

QString textOf(const UiHarness& ui, const QString& objectName) {
  QQuickItem* item = ui.find(objectName);
  return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
}

// The account screen's route on top of a stand-in dashboard, rendered by the real views.
struct SettingsUi {
  ServicesFixture f;
  UiHarness ui{f.app.ctx};

  SettingsUi() {
    // The "/dashboard" route is registered after the app's routes and builds a placeholder screen,
    // so pushing it does not build the real dashboard.
    VPNApp::registerRoutes(f.app.ctx);
    f.app.navigator.registerRoute(QStringLiteral("/dashboard"), [this] {
      return ScreenState::create<PlaceholderScreenState>(f.app.ctx, QStringLiteral("/dashboard"));
    });
  }
  // Pushing by route name goes through the registered factories; the dashboard below gives
  // settings its back button.
  void open() {
    f.app.navigator.push(QStringLiteral("/dashboard"));
    f.app.navigator.push(QStringLiteral("/settings"));
  }
};

}  // namespace

class SettingsViewTest : public QObject {
  Q_OBJECT
 private slots:
  void loadingThenLoaded() {
    SettingsUi s;
    s.f.replyWith(Json::array({service(101, "Orvalis VPN &amp; More", "Active", "2025-03-04")}));
    // Hold the reply back until the first frame has been looked at.
    s.f.server.setHandler([](const RecordedRequest&) { return ScriptedReply::hang(); });
    s.open();
    QTRY_VERIFY(s.ui.find("settingsScreen"));
    QQuickItem* heading = s.ui.find("accountInfoHeading");
    QVERIFY(heading);
    QCOMPARE(heading->property("text").toString(), QStringLiteral("Account Info"));
    const QFont font = heading->property("font").value<QFont>();
    QVERIFY(font.bold());
    QCOMPARE(font.pixelSize(), 20);
    QVERIFY(s.ui.find("backButton"));
    // While the reply is held back the email value is expected empty and the three other cards
    // show the loading texts.
    QCOMPARE(textOf(s.ui, "emailCardValue"), QString());
    QCOMPARE(textOf(s.ui, "manageServicesRowValue"), QStringLiteral("Selected: loading.."));
    QCOMPARE(textOf(s.ui, "activeDeviceCardValue"), QStringLiteral("loading.."));
    QCOMPARE(textOf(s.ui, "expiryDateCardValue"), QStringLiteral("loading.."));

    // A second screen whose request is answered.
    s.f.server.setHandler(nullptr);
    // Going back drops the held screen; its one hung request is then timed out, after which the
    // reopened screen's load is awaited as the second.
    s.f.app.navigator.back();
    QVERIFY(s.f.timeOutHungRequests(1));
    s.open();
    QVERIFY(s.f.waitForLoads(2));
    QTRY_COMPARE(textOf(s.ui, "emailCardValue"), ServicesFixture::kEmail);
    QCOMPARE(textOf(s.ui, "manageServicesRowValue"),
             QStringLiteral("Selected: Orvalis VPN & More"));
    // With one active service the device count is expected as "1" and the expiry as that service's
    // due date, written as "4th Mar, 2025".
    QCOMPARE(textOf(s.ui, "activeDeviceCardValue"), QStringLiteral("1"));
    QCOMPARE(textOf(s.ui, "expiryDateCardValue"), QStringLiteral("4th Mar, 2025"));
  }

  void rowWithoutAName() {
    SettingsUi s;
    // A service with an empty name is expected to read as no services at all rather than as
    // "Selected: ".
    s.f.replyWith(Json::array({service(1, "", "Active", "2025-03-04")}));
    s.open();
    QVERIFY(s.f.waitForLoads(1));
    QTRY_COMPARE(textOf(s.ui, "manageServicesRowValue"), QStringLiteral("No services available"));
  }

  // Every card holds its texts: none is cut off by a card sized smaller than its content.
  void cardsHoldTheirTexts() {
    SettingsUi s;
    s.f.replyWith(Json::array({service(1, "A", "Active", "2025-03-04")}));
    s.open();
    QVERIFY(s.f.waitForLoads(1));
    QTRY_COMPARE(textOf(s.ui, "manageServicesRowValue"), QStringLiteral("Selected: A"));
    for (const char* card :
         {"emailCard", "manageServicesRow", "activeDeviceCard", "expiryDateCard"}) {
      QQuickItem* frame = s.ui.find(card);
      QQuickItem* value = s.ui.find(QString::fromLatin1(card) + "Value");
      QVERIFY2(frame && value, card);
      // The value's own rect, mapped into the frame's coordinates, must lie between the frame's
      // top and bottom; only the vertical extent is checked.
      const QRectF inFrame =
          value->mapRectToItem(frame, QRectF(0, 0, value->width(), value->height()));
      QVERIFY2(inFrame.top() >= 0 && inFrame.bottom() <= frame->height(), card);
    }
  }

  // The row opens the services page; its back control returns here and the screen reloads.
  void rowOpensTheServicesPageAndBackReloads() {
    SettingsUi s;
    // Two replies are queued: the first answers the first load, the second the reload after
    // returning from the services page.
    s.f.replyWith(Json::array({service(1, "First", "Active", "2025-03-04")}));
    s.f.replyWith(Json::array({service(2, "Second", "Active", "2025-04-04")}));
    s.open();
    QVERIFY(s.f.waitForLoads(1));
    QTRY_COMPARE(textOf(s.ui, "manageServicesRowValue"), QStringLiteral("Selected: First"));

    s.ui.click(s.ui.find("manageServicesTap"));
    QTRY_VERIFY(s.ui.find("manageServicesPage"));
    // The services page replaces settings on screen and lists the services from the first reply.
    QVERIFY(!s.ui.find("settingsScreen"));
    QCOMPARE(textOf(s.ui, "serviceTitle0"), QStringLiteral("First"));

    s.ui.click(s.ui.find("backButton"));
    QTRY_VERIFY(s.ui.find("settingsScreen"));
    // Coming back starts a second load, whose reply changes both the selected name and the expiry
    // date.
    QVERIFY(s.f.waitForLoads(2));
    QTRY_COMPARE(textOf(s.ui, "manageServicesRowValue"), QStringLiteral("Selected: Second"));
    QCOMPARE(textOf(s.ui, "expiryDateCardValue"), QStringLiteral("4th Apr, 2025"));
  }
};

QTEST_MAIN(SettingsViewTest)
#include "test_settings.moc"
