/*
 * Drives the services page through the real views on a fixture app and checks what it renders and
 * what taps do. PageUi pushes a placeholder "/settings" screen under the page, so the page has a
 * screen to go back to, and each test opens the page with a JSON list built by service(). Items
 * are awaited by object name with QTRY_VERIFY before their properties are read, since they may not
 * exist right after a push.
 */
#include <QtTest>

#include "app/messenger.h"
#include "screens/manage_services.h"
#include "support/services_fixture.h"
#include "support/ui_harness.h"

using namespace orv;
using namespace orv::test;

namespace {

// Returns a "<missing NAME>" marker instead of failing outright, so a QCOMPARE against an absent
// item reports which object was missing.
QString textOf(const UiHarness& ui, const QString& objectName) {
  QQuickItem* item = ui.find(objectName);
  return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
}

// The frame is looked up inside its own card by the same row suffix; the result is null when the
// card is absent, which the caller's QVERIFY catches before any dereference.
QObject* frameOf(const UiHarness& ui, int row) {
  QQuickItem* card = ui.find(QStringLiteral("serviceCard%1").arg(row));
  return card ? card->findChild<QObject*>(QStringLiteral("serviceCardFrame%1").arg(row)) : nullptr;
}

struct PageUi {
  ServicesFixture f{false};
  UiHarness ui{f.app.ctx};

  void open(const Json& services) {
    // The placeholder goes in first so the page is second on the stack; the page's back button and
    // the one-entry stack checked in the tap test both depend on that.
    f.app.navigator.push(ScreenState::create<PlaceholderScreenState>(f.app.ctx, "/settings"));
    f.app.navigator.push(ScreenState::create<ManageServicesPageState>(f.app.ctx, services));
  }
};

}  // namespace

class ManageServicesViewTest : public QObject {
  Q_OBJECT
 private slots:
  void cardsWithFrameAndStatusColours() {
    PageUi p;
    p.f.storeSelection(Json{{"pid", "202"}});
    // Three services go in but the cancelled one is expected to be left out, so row 1 is the "202"
    // plan; the stored pid is the string "202", matching the third service whose pid is also a
    // string.
    p.open(Json::array({service(101, "Orvalis VPN &amp; More", "Active", "2025-03-04"),
                        service(303, "Orvalis Starter", "Cancelled", "2024-06-30"),
                        service("202", "Caf&eacute; Plan", "active", "2025-11-21", "Annually")}));
    QTRY_VERIFY(p.ui.find("manageServicesPage"));
    QCOMPARE(textOf(p.ui, "manageServicesHeading"), QStringLiteral("Manage Your Services"));
    QVERIFY(p.ui.find("backButton"));
    QVERIFY(!p.ui.find("noServices"));

    // Titles arrive HTML-escaped and are expected decoded: "&amp;" shows as "&" and "&eacute;" as
    // "é".
    QCOMPARE(textOf(p.ui, "serviceTitle0"), QStringLiteral("Orvalis VPN & More"));
    QCOMPARE(textOf(p.ui, "serviceTitle1"), QStringLiteral("Caf\u00e9 Plan"));
    QVERIFY(!p.ui.find("serviceTitle2"));
    QCOMPARE(textOf(p.ui, "serviceBilling1"), QStringLiteral("Billing: Annually"));
    // The due date "2025-11-21" is expected as the day with an ordinal suffix, the short month and
    // the year.
    QCOMPARE(textOf(p.ui, "serviceNextDue1"), QStringLiteral("Next Due: 21st Nov, 2025"));
    QCOMPARE(textOf(p.ui, "serviceStatus0"), QStringLiteral("Active"));
    QCOMPARE(p.ui.find("serviceStatus0")->property("color").value<QColor>(), QColor("#4CAF50"));
    // The status text keeps its case, and lowercase "active" is expected in the red colour, not
    // the green one given to "Active".
    QCOMPARE(textOf(p.ui, "serviceStatus1"), QStringLiteral("active"));
    QCOMPARE(p.ui.find("serviceStatus1")->property("color").value<QColor>(), QColor("#F44336"));

    // The stored selection is framed, not the first card.
    QObject* frame0 = frameOf(p.ui, 0);
    QObject* frame1 = frameOf(p.ui, 1);
    QVERIFY(frame0 && frame1);
    // Only the framed row has the 1.5 blue border; row 0 is checked for zero width, so a default
    // highlight on the first card would fail.
    QCOMPARE(frame1->property("border").value<QObject*>()->property("width").toReal(), 1.5);
    QCOMPARE(frame1->property("border").value<QObject*>()->property("color").value<QColor>(),
             QColor("#448AFF"));
    QCOMPARE(frame0->property("border").value<QObject*>()->property("width").toReal(), 0.0);
    QCOMPARE(frame1->property("radius").toReal(), 12.0);
  }

  void tappingACardStartsOverOnOneDashboard() {
    PageUi p;
    p.open(Json::array(
        {service(1, "A", "Active", "2025-03-04"), service(2, "B", "Active", "2025-03-04")}));
    QTRY_VERIFY(p.ui.find("serviceCardTap1"));
    p.ui.click(p.ui.find("serviceCardTap1"));
    QTRY_VERIFY(p.ui.find("placeholderScreen"));
    QCOMPARE(textOf(p.ui, "placeholderRoute"), QStringLiteral("/dashboard"));
    // Tapping must clear the whole stack, including the placeholder pushed below the page, leaving
    // "/dashboard" alone and no back button.
    QCOMPARE(p.f.app.navigator.describe(), QStringList{"/dashboard"});
    QVERIFY(!p.ui.find("backButton"));
    // The stored selection must be exactly the JSON text of the tapped service, so the expectation
    // is built with the same toJsonText form.
    QCOMPARE(p.f.app.prefs.readText(prefkeys::kSelectedService).value_or("<none>"),
             toJsonText(service(2, "B", "Active", "2025-03-04")));
  }

  // Each row runs the empty-state test once, with the platform either able or unable to open the
  // purchase page.
  void emptyStateBuysVpn_data() {
    QTest::addColumn<bool>("canOpen");
    QTest::newRow("browser opens") << true;
    QTest::newRow("cannot open") << false;
  }
  void emptyStateBuysVpn() {
    QFETCH(bool, canOpen);
    PageUi p;
    p.f.app.platform.canOpen = canOpen;
    // A list holding only a cancelled service is expected to produce the empty state, not an empty
    // list.
    p.open(Json::array({service(1, "A", "Cancelled", "2025-03-04")}));
    QTRY_VERIFY(p.ui.find("noServices"));
    QVERIFY(!p.ui.find("serviceList"));
    QCOMPARE(textOf(p.ui, "noServicesText"),
             QStringLiteral("No servers available. Please buy a subscription."));
    QQuickItem* buy = p.ui.find("buyVpnButton");
    QVERIFY(buy);
    QCOMPARE(buy->property("text").toString(), QStringLiteral("Buy VPN"));
    QVERIFY(!buy->property("flat").toBool());
    QVERIFY(!buy->property("highlighted").toBool());

    p.ui.click(buy);
    settle();
    const QString url = p.f.app.deployment.purchasePage().toString();
    // An "open" call with the purchase URL is expected only when the platform can open; otherwise
    // no such call is expected and a message is shown instead.
    QCOMPARE(p.f.app.platform.callsStartingWith("open "),
             canOpen ? QStringList{"open " + url} : QStringList{});
    if (!canOpen) {
      QTRY_COMPARE(textOf(p.ui, "messageText"), QStringLiteral("Could not open purchase page."));
    } else {
      QVERIFY(p.f.app.messenger.shown().isEmpty());
    }
    // In both rows the page stays on screen after the tap; buying does not navigate.
    QVERIFY(p.ui.find("manageServicesPage"));
  }
};

QTEST_MAIN(ManageServicesViewTest)
#include "test_manage_services.moc"
