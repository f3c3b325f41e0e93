/*
 * Tests the services page: which service records become cards, how each card's texts read, which
 * card is framed as the current selection, and what choosing a service does to the stored
 * preference and the navigator stack. The anonymous-namespace helpers read the cards model row by
 * row through its roles into plain Card values. openPage puts the page above a "/dashboard" screen
 * and settles before returning, so each test inspects a page whose asynchronous start-up has run.
 * ServicesFixture supplies the app, its preferences and a scripted server, while the purchase test
 * builds a bare TestApp.
 */
#include <QRegularExpression>
#include <QtTest>

#include "app/messenger.h"
#include "app/vpn_app.h"
#include "screens/manage_services.h"
#include "screens/settings.h"
#include "support/services_fixture.h"

using namespace orv;
using namespace orv::test;

// Lets Json serve as a QTest data column, as the _data functions here need for QFETCH.
Q_DECLARE_METATYPE(orv::Json)

namespace {

// Expected text where a card has no billing cycle or no readable due date.
const QString kDash = QStringLiteral("\u2014");

// One cards-model row: green holds StatusIsActiveRole and framed holds SelectedRole.
struct Card {
  QString title, billing, nextDue, status;
  bool green = false;
  bool framed = false;
};

// Copies every row in model order, so the result is a snapshot that later model changes do not
// update.
QList<Card> cardsOf(ManageServicesPageState& page) {
  QList<Card> out;
  ServiceCardsModel& m = page.cardsModel();
  for (int row = 0; row < m.rowCount(); ++row) {
    const QModelIndex i = m.index(row);
    out << Card{m.data(i, ServiceCardsModel::TitleRole).toString(),
                m.data(i, ServiceCardsModel::BillingRole).toString(),
                m.data(i, ServiceCardsModel::NextDueRole).toString(),
                m.data(i, ServiceCardsModel::StatusRole).toString(),
                m.data(i, ServiceCardsModel::StatusIsActiveRole).toBool(),
                m.data(i, ServiceCardsModel::SelectedRole).toBool()};
  }
  return out;
}

QStringList titles(const QList<Card>& cards) {
  QStringList out;
  for (const Card& c : cards) out << c.title;
  return out;
}

// Indices of the cards whose SelectedRole is true; empty when no card is framed.
QList<int> framedRows(const QList<Card>& cards) {
  QList<int> out;
  for (int i = 0; i < cards.size(); ++i)
    if (cards[i].framed) out << i;
  return out;
}

// The "/dashboard" push gives the page a screen beneath it, which the choice tests need to see the
// stack rebuilt; settle() lets pending work such as reading the stored selection finish first.
std::shared_ptr<ManageServicesPageState> openPage(ServicesFixture& f, const Json& services) {
  f.app.navigator.push(QStringLiteral("/dashboard"));
  auto page = ScreenState::create<ManageServicesPageState>(f.app.ctx, services);
  f.app.navigator.push(page);
  settle();
  return page;
}

}  // namespace

class ManageServicesPageTest : public QObject {
  Q_OBJECT
 private slots:
  // Of six records, "Gone" (Cancelled) and the one without a status are dropped, while "active"
  // and "aCtIvE" stay, so the filter ignores case, survivors keep their order, a text pid "4" is
  // accepted, and character references in names are decoded.
  void cardsShowActiveServicesInOrder() {
    ServicesFixture f(false);
    Json bare = Json{{"pid", 9}, {"name", "Bare"}, {"status", "Active"}};
    const Json services = Json::array({
        service(1, "Gone", "Cancelled", "2024-01-01"),
        service(2, "Family &lt;5 devices&gt; &amp; more", "active", "2025-11-21", "Annually"),
        Json{{"pid", 3}, {"name", "No status"}},
        service("4", "Main", "Active", "2025-03-04"),
        bare,
        service(5, "Odd", "aCtIvE", "not a date"),
    });
    auto page = openPage(f, services);
    const QList<Card> cards = cardsOf(*page);
    QCOMPARE(titles(cards), QStringList({"Family <5 devices> & more", "Main", "Bare", "Odd"}));
    QCOMPARE(cards[0].billing, QStringLiteral("Billing: Annually"));
    // "2025-11-21" reads as "21st Nov, 2025", with an ordinal day and a short month name.
    QCOMPARE(cards[0].nextDue, QStringLiteral("Next Due: 21st Nov, 2025"));
    QCOMPARE(cards[1].nextDue, QStringLiteral("Next Due: 4th Mar, 2025"));
    QCOMPARE(cards[2].billing, QStringLiteral("Billing: ") + kDash);
    QCOMPARE(cards[2].nextDue, QStringLiteral("Next Due: ") + kDash);
    // "not a date" cannot be read, so it shows the dash just as a missing date does.
    QCOMPARE(cards[3].nextDue, QStringLiteral("Next Due: ") + kDash);
    // The status as written; green only for exactly "Active".
    QCOMPARE(cards[0].status, QStringLiteral("active"));
    QCOMPARE(cards[3].status, QStringLiteral("aCtIvE"));
    QCOMPARE(QList<bool>({cards[0].green, cards[1].green, cards[2].green, cards[3].green}),
             QList<bool>({false, true, true, false}));
    QVERIFY(page->hasActiveServices());
    // The first record of the list is the default selection, and it is not listed.
    QCOMPARE(page->selectedService(), services[0]);
    QCOMPARE(framedRows(cards), QList<int>());
  }

  // Each row gives the list, the stored selection and the expected framed rows; pids match across
  // number and text, and a stored pid of an inactive record (56, Suspended) frames nothing because
  // that record has no card.
  void framedCard_data() {
    QTest::addColumn<Json>("services");
    QTest::addColumn<Json>("stored");  // null: nothing stored
    QTest::addColumn<QList<int>>("framed");
    const Json list = Json::array({service(12, "A", "Active", "2025-01-01"),
                                   service("34", "B", "Active", "2025-01-01"),
                                   service(56, "C", "Suspended", "2025-01-01")});
    QTest::newRow("nothing stored: the first record") << list << Json() << QList<int>{0};
    QTest::newRow("stored selection further down") << list << Json{{"pid", "34"}} << QList<int>{1};
    QTest::newRow("numeric pid against a text pid") << list << Json{{"pid", 34}} << QList<int>{1};
    QTest::newRow("stored selection not listed") << list << Json{{"pid", 56}} << QList<int>{};
    QTest::newRow("stored text that is no JSON object keeps the default")
        << list << Json("not an object") << QList<int>{0};
    Json noPid = Json{{"name", "X"}, {"status", "Active"}};
    // The record without a pid becomes card 1, and a stored object that also lacks a pid frames
    // it, so two absent pids count as a match.
    QTest::newRow("a pid missing on both sides")
        << Json::array({service(1, "A", "Active", "2025-01-01"), noPid}) << Json{{"name", "Y"}}
        << QList<int>{1};
  }
  void framedCard() {
    QFETCH(Json, services);
    QFETCH(Json, stored);
    QFETCH(QList<int>, framed);
    ServicesFixture f(false);
    // Writing the raw text bypasses storeSelection's JSON encoding; waitFor blocks until the write
    // completes, so the page sees it on opening.
    if (stored.is_string()) {
      // Stored as the raw text, so that it does not decode to an object.
      QCoro::waitFor(f.app.prefs.writeText(prefkeys::kSelectedService,
                                           QString::fromStdString(stored.get<std::string>())));
    } else if (!stored.is_null()) {
      f.storeSelection(stored);
    }
    auto page = openPage(f, services);
    QCOMPARE(framedRows(cardsOf(*page)), framed);
  }

  // An empty list and a list with no active record must both give zero rows and no active
  // services.
  void emptyState_data() {
    QTest::addColumn<Json>("services");
    QTest::newRow("no services") << Json::array();
    QTest::newRow("none active") << Json::array(
        {service(1, "A", "Cancelled", "2025-01-01"), service(2, "B", "Terminated", "2025-01-01")});
  }
  void emptyState() {
    QFETCH(Json, services);
    ServicesFixture f(false);
    auto page = openPage(f, services);
    QVERIFY(!page->hasActiveServices());
    QCOMPARE(page->cardsModel().rowCount(), 0);
  }

  // The whole record is stored, members in the order received, and the app starts over on a
  // single dashboard.
  void choosingAServiceStoresItAndStartsOver() {
    ServicesFixture f(false);
    // Parsed from text so that "status" comes first and the nested "extra" survives; the final
    // text comparison then fails if members are reordered, dropped or if "&amp;" is decoded before
    // storing.
    const Json chosen = Json::parse(
        R"({"status":"Active","pid":"34","name":"B &amp; C","nextduedate":"2025-01-01","extra":[1,{"z":null}]})");
    const Json services = Json::array({service(12, "A", "Active", "2025-01-01"), chosen});
    auto page = openPage(f, services);
    QCOMPARE(framedRows(cardsOf(*page)), QList<int>{0});

    // Moving the frame from row 0 to row 1 is expected to give exactly two dataChanged emissions.
    QSignalSpy frameMoves(&page->cardsModel(), &QAbstractItemModel::dataChanged);
    page->chooseService(1);
    QCOMPARE(page->selectedService(), chosen);
    QCOMPARE(framedRows(cardsOf(*page)), QList<int>{1});
    QCOMPARE(frameMoves.size(), 2);
    QCOMPARE(f.app.prefs.readText(prefkeys::kSelectedService).value_or("<none>"),
             toJsonText(chosen));
    // After the choice the stack holds only a dashboard, the page is unmounted, and BelowRole
    // false means nothing lies beneath it.
    QCOMPARE(f.app.navigator.describe(), QStringList{"/dashboard"});
    QVERIFY(!page->mounted());
    QCOMPARE(f.app.navigator.data(f.app.navigator.index(0), Navigator::BelowRole).toBool(), false);
    // The stored text reaches the disk as well.
    QVERIFY(QCoro::waitFor(f.app.prefs.persisted()).ok());
  }

  // Whether the platform reports the URL as openable decides between opening it and showing an
  // error message; both expect a canOpen check first.
  void purchasePage_data() {
    QTest::addColumn<bool>("canOpen");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("messages");
    const QString url = TestApp::loopbackDeployment().purchasePage().toString();
    QTest::newRow("opens in the browser")
        << true << QStringList{"canOpen " + url, "open " + url} << QStringList{};
    QTest::newRow("cannot be opened")
        << false << QStringList{"canOpen " + url} << QStringList{"Could not open purchase page."};
  }
  void purchasePage() {
    QFETCH(bool, canOpen);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, messages);
    // A plain TestApp is enough, since no server reply is involved; the page is pushed with an
    // empty list above a "/settings" screen.
    TestApp app;
    app.platform.canOpen = canOpen;
    app.navigator.push(ScreenState::create<PlaceholderScreenState>(app.ctx, "/settings"));
    auto page = ScreenState::create<ManageServicesPageState>(app.ctx, Json::array());
    app.navigator.push(page);
    page->openPurchasePage();
    settle();
    // Keeps only the canOpen and open calls, so any other platform calls do not affect the
    // comparison.
    QCOMPARE(app.platform.calls.filter(QRegularExpression("^(canOpen|open) ")), calls);
    QCOMPARE(app.messenger.shown(), messages);
    // In both cases the page stays on the stack and no selection is stored.
    QCOMPARE(app.navigator.describe(), QStringList({"/settings", "ManageServicesPage"}));
    QVERIFY(!app.prefs.readText(prefkeys::kSelectedService));
  }

  // "Settings" on a connection screen that lies above a dashboard, then a service choice: a
  // single fresh dashboard is left, and the account screen does not load again.
  void choiceFromAConnectionScreenLeavesOneDashboard() {
    ServicesFixture f;
    // Registered after the app's routes, so that pushing "/dashboard" here builds a
    // PlaceholderScreenState described as "/dashboard".
    VPNApp::registerRoutes(f.app.ctx);
    f.app.navigator.registerRoute(QStringLiteral("/dashboard"), [&f] {
      return ScreenState::create<PlaceholderScreenState>(f.app.ctx, QStringLiteral("/dashboard"));
    });
    f.replyWith(Json::array(
        {service(12, "A", "Active", "2025-01-01"), service(34, "B", "Active", "2025-01-01")}));
    f.app.navigator.push(QStringLiteral("/dashboard"));
    // Kept to prove later that the remaining dashboard is a newly built screen.
    ScreenState* oldDashboard = f.app.navigator.topScreen();
    // Stands in for the connection screen: only its place on the stack matters here.
    f.app.navigator.push(
        ScreenState::create<PlaceholderScreenState>(f.app.ctx, QStringLiteral("ConnectPage")));
    f.app.navigator.push(QStringLiteral("/settings"));
    auto* settings = qobject_cast<SettingsScreenState*>(f.app.navigator.topScreen());
    QVERIFY(settings);
    // The settings screen loads services on opening; waiting for that load lets openManageServices
    // hand the page the two-record list.
    QVERIFY(f.waitForLoads(1));
    settings->openManageServices();
    auto* page = qobject_cast<ManageServicesPageState*>(f.app.navigator.topScreen());
    QVERIFY(page);
    QCOMPARE(f.app.navigator.describe(),
             QStringList({"/dashboard", "ConnectPage", "/settings", "ManageServicesPage"}));

    page->chooseService(1);
    settle();
    QCOMPARE(f.app.navigator.describe(), QStringList{"/dashboard"});
    QVERIFY(f.app.navigator.topScreen() != oldDashboard);
    QCOMPARE(f.app.navigator.data(f.app.navigator.index(0), Navigator::BelowRole).toBool(), false);
    f.app.navigator.back();  // no back control: nothing to go back to
    QCOMPARE(f.app.navigator.describe(), QStringList{"/dashboard"});
    // Only the settings screen's first load reached the server, so rebuilding the stack did not
    // load the account screen again.
    QCOMPARE(f.server.requests().size(), 1);
    const auto stored = parseJson(f.app.prefs.readText(prefkeys::kSelectedService).value_or(""));
    QVERIFY(stored.ok());
    // Choosing row 1 stores the record with pid 34, read back and compared as parsed JSON.
    QCOMPARE(stored.value(), service(34, "B", "Active", "2025-01-01"));
  }
};

QTEST_MAIN(ManageServicesPageTest)
#include "test_manage_services.moc"
