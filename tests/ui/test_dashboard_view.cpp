// The dashboard's view over the real QML: tabs, search, the three card looks, flags, the
// purchase view, both dialogs and a list that only builds the cards in view.

#include <QSignalSpy>
#include <QtTest>

#include "app/navigator.h"
#include "core/preference_store.h"
#include "screens/dashboard.h"
#include "screens/placeholder_screen.h"
#include "support/scripted_billing.h"
#include "support/test_app.h"
#include "support/ui_harness.h"

using namespace orv;
using namespace orv::test;
namespace k = orv::prefkeys;

namespace {

// Moc does not follow raw strings across lines: one per line.
const char* kServers =
    R"({"Germany":[{"Name":"Frankfurt 1","IP":"10.0.0.1","hostname":"de1","Flag":"http://127.0.0.1:9/de.png"},)"
    R"({"IP":"10.0.0.2","hostname":"de2","Flag":""}],)"
    R"("France":[{"Name":"Paris","hostname":"fr1","Flag":null}]})";

// One test application with scripted billing attached to it; state is set only after the dashboard
// has finished loading.
struct Fixture {
  TestApp app;
  ScriptedBilling billing{app};
  std::unique_ptr<UiHarness> ui;
  DashboardScreenState* state = nullptr;

  // Signed in with a stored service; connected: the stored vpn_server, or none.
  bool open(const QString& connected = {}) {
    // Germany has one named server and one without a Name; France's only server has no IP and a
    // null flag.
    billing.setServers(kServers);
    app.navigator.registerRoute(QStringLiteral("/login"), [this] {
      return ScreenState::create<PlaceholderScreenState>(app.ctx, QStringLiteral("/login"));
    });
    // waitFor blocks until each write has finished, so the dashboard starts with the sign-in and
    // the selected service already stored.
    QCoro::waitFor(app.prefs.writeSignIn("user@example.test", "pw", "7"));
    QCoro::waitFor(app.prefs.writeText(k::kSelectedService, R"({"pid":"5"})"));
    // An empty argument stores no connected server, which leaves every card free.
    if (!connected.isEmpty()) QCoro::waitFor(app.prefs.writeText(k::kVpnServer, connected));
    ui = std::make_unique<UiHarness>(app.ctx);
    auto s = ScreenState::create<DashboardScreenState>(app.ctx);
    // The spy exists before the push, so a loadingFinished emitted during the push is still
    // counted.
    QSignalSpy finished(s.get(), &DashboardScreenState::loadingFinished);
    app.navigator.push(s);
    // Gives up after ten seconds and returns false, so callers fail at QVERIFY(f.open()) instead
    // of going on with a null state.
    if (!finished.wait(10000)) return false;
    state = s.get();
    render();
    return true;
  }
  void showAllLocations() {
    ui->click(ui->find("tabAllLocations"));
    render();
  }
  // Lists lay out their rows when the window is polished for a frame: draw one.
  void render() {
    settle();
    ui->grab();
    settle();
  }
  // Visible items of that name, top to bottom.
  QList<QQuickItem*> inOrder(const QString& name) const {
    auto items = ui->findAll(name);
    // Sorting by scene y makes every list of texts read top to bottom, whatever order findAll
    // returns.
    std::sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    return items;
  }
  QStringList texts(const QString& name) const {
    QStringList out;
    for (QQuickItem* item : inOrder(name)) out << item->property("text").toString();
    return out;
  }
  void clickOutsideDialog() {
    // Clicks near the window's top-left corner, a spot the tests treat as outside any dialog.
    QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    render();
  }
};

}  // namespace

class DashboardViewTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { useMaterialStyle(); }

  void tabsSearchAndHeadings() {
    Fixture f;
    QVERIFY(f.open());
    QVERIFY(f.ui->find("recommendedList"));
    // The recommended tab shows three cards.
    QCOMPARE(f.inOrder("serverCard").size(), 3);  // the whole pick of three
    QCOMPARE(f.ui->find("searchField")->property("placeholderText").toString(),
             QStringLiteral("Search servers..."));

    f.showAllLocations();
    QCOMPARE(f.texts("countryHeading"), (QStringList{"Germany", "France"}));
    QCOMPARE(f.texts("serverCardTitle"), (QStringList{"Frankfurt 1", "Unnamed Server", "Paris"}));
    // Paris has no IP, so its subtitle is empty; the Germany server without a Name is titled
    // "Unnamed Server".
    QCOMPARE(f.texts("serverCardSubtitle"), (QStringList{"10.0.0.1", "10.0.0.2", ""}));
    QCOMPARE(f.ui->findAll("countryDivider").size(), 2);

    f.ui->type(f.ui->find("searchField"), "FR");
    f.render();
    // The search is stored lower-cased: "FR" becomes "fr".
    QCOMPARE(f.state->searchQuery(), QStringLiteral("fr"));
    QCOMPARE(f.texts("countryHeading"), (QStringList{"Germany", "France"}));
    // The unnamed Germany server drops out, yet both headings stay because each country still has
    // a match.
    QCOMPARE(f.texts("serverCardTitle"), (QStringList{"Frankfurt 1", "Paris"}));

    f.ui->type(f.ui->find("searchField"), "xyz");
    f.render();
    QVERIFY(f.ui->find("noResultsText"));
    QCOMPARE(f.ui->find("noResultsText")->property("text").toString(),
             QStringLiteral("No search results found."));
    // With nothing found the list is removed and the no-results text stands in its place.
    QVERIFY(!f.ui->find("allLocationsList"));
  }

  void flagsLoadOnlyWhenNamedAndFallBackToTheIcon() {
    Fixture f;
    QVERIFY(f.open());
    f.showAllLocations();
    // Hidden images too: a flag that failed is hidden, yet its address is what was asked for.
    QStringList sources;
    // Walks every child rather than using findAll, which returns only visible items, so failed
    // flags that are now hidden still count.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == "serverFlagImage")
        sources << item->property("source").toUrl().toString();
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(f.ui->find("allLocationsList"));
    // Sorted so that the comparison does not depend on tree order.
    sources.sort();
    // Only Frankfurt names a flag; "" and null make no request at all.
    QCOMPARE(sources, (QStringList{"", "", "http://127.0.0.1:9/de.png"}));
    // Nothing answers on that port: every card ends up with the icon.
    QTRY_COMPARE(f.ui->findAll("serverFlagIcon").size(), 3);
    // Once the icon has taken over, no flag image is left visible.
    QCOMPARE(f.ui->findAll("serverFlagImage").size(), 0);
  }

  void cardVariants_data() {
    QTest::addColumn<QString>("connected");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QList<int>>("radii");  // 8: the primary look, 15: the secondary
    // With nothing connected every card offers Connect in the primary look.
    QTest::newRow("free") << "" << QStringList{"Connect", "Connect", "Connect"}
                          << QList<int>{8, 8, 8};
    QTest::newRow("connected and switch")
        << R"({"IP":"10.0.0.2"})" << QStringList{"Connect", "Disconnect", "Connect"}
        << QList<int>{8, 15, 8};
  }
  void cardVariants() {
    QFETCH(QString, connected);
    QFETCH(QStringList, buttons);
    QFETCH(QList<int>, radii);
    Fixture f;
    QVERIFY(f.open(connected));
    f.showAllLocations();
    QCOMPARE(f.texts("serverCardButton"), buttons);
    QList<int> seen;
    for (QQuickItem* b : f.inOrder("serverCardButton"))
      seen << b->property("look").toMap().value("radius").toInt();
    QCOMPARE(seen, radii);
  }

  void disconnectDialogFromTheCards() {
    Fixture f;
    QVERIFY(f.open(R"({"IP":"10.0.0.2"})"));
    f.showAllLocations();
    // Looks the buttons up again on each call, so no item from before a render is reused.
    auto button = [&](int i) { return f.inOrder("serverCardButton").value(i); };

    // Switch card: Cancel, then a click outside, change nothing.
    f.ui->click(button(0));
    f.render();
    QCOMPARE(f.ui->find("dialogTitle")->property("text").toString(),
             QStringLiteral("Disconnect VPN"));
    QCOMPARE(f.ui->find("dialogText")->property("text").toString(),
             QStringLiteral("Are you sure you want to connect to new server?"));
    f.ui->click(f.ui->find("dialogCancel"));
    f.render();
    // Cancel closes the dialog without pushing anything.
    QVERIFY(!f.app.navigator.topDialog());
    f.ui->click(button(0));
    f.render();
    f.clickOutsideDialog();
    QVERIFY(!f.app.navigator.topDialog());
    QCOMPARE(f.texts("serverCardButton"), (QStringList{"Connect", "Disconnect", "Connect"}));
    // Neither Cancel nor the outside click reached the platform.
    QVERIFY(f.app.platform.calls.isEmpty());

    // Connected card: Yes stops the tunnel and keeps the dashboard.
    f.ui->click(button(1));
    f.render();
    QCOMPARE(f.ui->find("dialogText")->property("text").toString(),
             QStringLiteral("Are you sure you want to disconnect from this server?"));
    f.ui->click(f.ui->find("dialogConfirm"));
    f.render();
    // Confirming keeps the dashboard as the only screen and turns every card back to Connect.
    QCOMPARE(f.app.navigator.describe(), QStringList{"/dashboard"});
    QCOMPARE(f.texts("serverCardButton"), (QStringList{"Connect", "Connect", "Connect"}));
    QCOMPARE(f.app.messenger.text(), QStringLiteral("Disconnected from VPN server."));

    // Now every card is free: Connect opens the connection screen at once.
    f.ui->click(button(2));
    f.render();
    // With no tunnel up, Connect pushes the connection screen straight away, with no dialog.
    QCOMPARE(f.app.navigator.describe(), (QStringList{"/dashboard", "ConnectPage"}));
    QVERIFY(f.ui->find("placeholderConnectPage"));
  }

  void logoutDialogFromTheMenu() {
    Fixture f;
    QVERIFY(f.open());
    // The menu opens asynchronously, so the logout entry is awaited before it is clicked.
    auto openLogout = [&] {
      f.ui->click(f.ui->find("menuButton"));
      f.render();
      QTRY_VERIFY(f.ui->find("menu_logout"));
      f.ui->click(f.ui->find("menu_logout"));
      f.render();
    };
    // While the menu is closed there is no settings entry, and value(0) on the empty list gives a
    // null string.
    QCOMPARE(f.texts("menu_settings").value(0), QString());  // menu closed
    openLogout();
    QCOMPARE(f.ui->find("dialogTitle")->property("text").toString(), QStringLiteral("Logout"));
    QCOMPARE(f.ui->find("dialogConfirm")->property("text").toString(), QStringLiteral("Logout"));
    f.ui->click(f.ui->find("dialogCancel"));
    f.render();
    openLogout();
    f.clickOutsideDialog();
    QCOMPARE(f.app.navigator.describe(), QStringList{"/dashboard"});
    // Neither Cancel nor a click outside signed out: the e-mail is still stored.
    QVERIFY(f.app.prefs.readText(k::kVpnEmail));

    openLogout();
    f.ui->click(f.ui->find("dialogConfirm"));
    // Sign-out waits until the emptied store is on disk, which a worker thread does.
    QTRY_COMPARE(f.app.navigator.describe(), QStringList{"/login"});
    QVERIFY(!f.app.prefs.readText(k::kVpnEmail));
  }

  void purchaseViewForAnAccountWithoutService() {
    Fixture f;
    // The service list comes back empty and no selected service is stored, so the account has no
    // service.
    f.billing.replies["getservices"] = R"({"result":"success","data":[]})";
    QVERIFY(QCoro::waitFor(f.app.prefs.writeSignIn("user@example.test", "pw", "7")).ok());
    f.ui = std::make_unique<UiHarness>(f.app.ctx);
    auto s = ScreenState::create<DashboardScreenState>(f.app.ctx);
    QSignalSpy finished(s.get(), &DashboardScreenState::loadingFinished);
    f.app.navigator.push(s);
    QVERIFY(finished.wait(10000));
    f.render();
    // Without a service the recommended tab shows its loading text instead of cards.
    QVERIFY(f.ui->find("recommendedLoadingText"));
    f.showAllLocations();
    QVERIFY(f.ui->find("purchaseView"));
    // With canOpen false the purchase page cannot be opened, and the only message shown is that
    // failure.
    f.app.platform.canOpen = false;
    f.ui->click(f.ui->find("buyVpnButton"));
    f.render();
    QCOMPARE(f.app.messenger.shown(), QStringList{"Could not open purchase page."});
  }

  void onlyTheCardsInViewExist() {
    Fixture f;
    QVERIFY(f.open());
    Json map = Json::object();
    // 100 countries of 50 servers each give 5000 servers; the model counts 5200, two rows more for
    // each country.
    for (int c = 0; c < 100; ++c)
      for (int i = 0; i < 50; ++i)
        map["Country " + std::to_string(c)].push_back(
            Json{{"Name", "Server " + std::to_string(c * 50 + i)}, {"IP", "10.1.0.1"}});
    f.state->setServers(map);
    // "server" matches every name, so nothing is filtered out.
    f.state->onSearchChanged("server");
    f.showAllLocations();
    QCOMPARE(f.state->allLocationsModel()->count(), 5200);
    const auto cards = f.ui->findAll("serverCard");
    QVERIFY(!cards.isEmpty());
    // Fewer than 40 cards exist for 5200 rows, so only the cards in view are built; the count is
    // printed if this fails.
    QVERIFY2(cards.size() < 40, qPrintable(QString::number(cards.size())));
  }
};

QTEST_MAIN(DashboardViewTest)
#include "test_dashboard_view.moc"
