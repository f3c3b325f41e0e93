// The dashboard's state: the loading sequence against a scripted billing server, the search,
// the cards' decisions, the menu and sign-out, and closing the screen at each wait.

#include <QSignalSpy>
#include <QtTest>

#include "app/pages.h"
#include "core/preference_store.h"
#include "screens/dashboard.h"
#include "screens/placeholder_screen.h"
#include "support/scripted_billing.h"
#include "support/test_app.h"

using namespace orv;
using namespace orv::test;
namespace k = orv::prefkeys;

namespace {

// Shorthand for turning literal JSON text into a Json value; the tests use it to build server maps
// and the records they expect to see stored or passed on.
Json json(const char* text) { return Json::parse(text); }

// Moc does not follow raw strings across lines: one per line.
const char* kServers =
    R"({"Germany":[)"
    R"({"Name":"Frankfurt 1","IP":"10.0.0.1","hostname":"de1.example.net","country":"DE","Flag":"http://127.0.0.1:9/de.png"},)"
    R"({"Name":"Berlin","IP":"10.0.0.2","hostname":"de2.example.net","country":"DE","Flag":""}],)"
    R"("France":[{"Name":"Paris","IP":"10.0.1.1","hostname":"fr1.example.net","country":"FR","Flag":null}],)"
    R"("Japan":[{"Name":"Tokyo","IP":"10.0.2.1","hostname":"jp1.example.net","country":"JP"},)"
    R"({"Name":"Also Berlin","IP":"10.0.0.2","hostname":"x.example.net","country":"JP"}]})";

// The account's servers, a VPN details record; services as each test needs.
struct Billing : ScriptedBilling {
  // Every test starts from the same scripted server map and VPN details reply; a test then
  // overwrites or removes entries of `replies` to script its own case, for example getservices.
  explicit Billing(TestApp& app) : ScriptedBilling(app) {
    setServers(kServers);
    // This record's data object is what the first test expects, verbatim, under kVpnDetails after
    // a successful load.
    replies[QStringLiteral("getvpndetails")] =
        R"({"result":"success","data":{"id":42,"username":"vpnuser","password":"vpnsecret"}})";
  }
};

// Routes the dashboard can move to must be registered, or describe() could not name them; /login
// and /settings become placeholder screens that carry only their route name.
void registerTestRoutes(TestApp& app) {
  // The factory captures the TestApp by reference, so the app has to outlive every use of this
  // route by the navigator.
  app.navigator.registerRoute(QStringLiteral("/dashboard"), [&app] {
    return ScreenState::create<DashboardScreenState>(app.ctx);
  });
  for (const char* route : {"/login", "/settings"}) {
    // The name is captured by value, so each factory keeps its own route string after the loop
    // moves on.
    const QString name = QString::fromLatin1(route);
    app.navigator.registerRoute(
        name, [&app, name] { return ScreenState::create<PlaceholderScreenState>(app.ctx, name); });
  }
}

// The third argument "7" is what later appears as the "u" field of the getservices and
// getvpndetails requests. QVERIFY inside a void helper only returns from the helper: a failure is
// recorded, but the calling test keeps running.
void signIn(TestApp& app, const QString& password = QStringLiteral("Pass word!")) {
  QVERIFY(QCoro::waitFor(app.prefs.writeSignIn("user@example.test", password, "7")).ok());
}

// Writes one key through the store and waits for the write, so the dashboard reads it when its
// loading sequence starts.
void store(TestApp& app, const QString& key, const QString& value) {
  QVERIFY(QCoro::waitFor(app.prefs.writeText(key, value)).ok());
}

// Pushes a dashboard and waits until its loading sequence has ended.
DashboardScreenState* openDashboard(TestApp& app) {
  // Registered before the push, because the sequence may navigate to /login while it runs.
  registerTestRoutes(app);
  auto state = ScreenState::create<DashboardScreenState>(app.ctx);
  // Listening before the push: without credentials the sequence ends inside it.
  QSignalSpy finished(state.get(), &DashboardScreenState::loadingFinished);
  // Pushing mounts the screen and starts its loading sequence; with no credentials stored, the
  // sequence can end before push returns.
  app.navigator.push(state);
  // If the signal already fired during the push, the spy holds it and no wait is needed. Otherwise
  // the helper waits up to ten seconds and returns null on timeout, which every caller checks with
  // QVERIFY(state).
  if (finished.isEmpty() && !finished.wait(10000)) return nullptr;
  // Runs once more after the signal, so the checks that follow see what happens right after
  // loadingFinished, not just up to it.
  settle();
  // Only a raw pointer leaves the helper; tests that close the screen still call state->mounted()
  // through it, so they rely on the object outliving the navigation within the test.
  return state.get();
}

// The All Locations rows in short: "H:<country>", "C:<title>", "D".
QStringList rowsOf(const ServerListModel& model) {
  QStringList out;
  for (int i = 0; i < model.count(); ++i) {
    const auto& r = model.row(i);
    // Each row becomes a short tag, so a whole list can be checked with one QCOMPARE. Because card
    // rows are named through titleOf, a card with no name shows up as "C:Unnamed Server".
    switch (r.kind) {
      case ServerListModel::Row::Kind::Heading:
        out << "H:" + r.heading;
        break;
      case ServerListModel::Row::Kind::Card:
        out << "C:" + ServerListModel::titleOf(*r.server);
        break;
      case ServerListModel::Row::Kind::Divider:
        out << "D";
        break;
    }
  }
  return out;
}

// Lists every known key that holds a value. Tests compare the result with an empty list to show
// that a close or sign-out left nothing behind, or with an earlier snapshot to show that nothing
// changed.
QStringList storedKeys(const TestApp& app) {
  QStringList out;
  for (const QString& key : allKeys())
    if (app.prefs.readText(key) || app.prefs.readInt(key)) out << key;
  return out;
}

}  // namespace

// Each slot builds its own TestApp and Billing, so no store, stack or call log carries over
// between cases. Each _data slot supplies the rows for the slot of the same name.
class DashboardTest : public QObject {
  Q_OBJECT
 private slots:
  void firstStartSelectsTheFirstActiveServiceAndLoadsItsServersTwice() {
    TestApp app;
    Billing billing(app);
    // The first service is suspended. The second is picked even though its status is in capitals,
    // so the status check ignores case; a status with a leading space does not count (see
    // noActiveService).
    billing.replies["getservices"] = R"({"result":"success","data":[
        {"pid":11,"status":"Suspended","name":"Old"},
        {"pid":12,"status":"ACTIVE","name":"Pro","password":"not printed"},
        {"pid":13,"status":"Active","name":"Other"}]})";
    signIn(app);
    auto* state = openDashboard(app);
    QVERIFY(state);

    // With no stored selection, the sequence asks for services, loads the server list twice, and
    // then fetches the VPN details.
    QCOMPARE(billing.actions(), (QStringList{"getservices", "getserversbygroup",
                                             "getserversbygroup", "getvpndetails"}));
    // "u" carries the third value given to signIn.
    QCOMPARE(billing.fields(0).value("u"), QStringLiteral("7"));
    QCOMPARE(billing.fields(1).value("pid"), QStringLiteral("12"));
    // The exact set of field names sent with the server-list request. The service record's own
    // "password" field is not among them; only the pid is taken from the record.
    QCOMPARE(billing.fields(1).keys(),
             (QStringList{"a", "action", "e", "format", "p", "pid", "r", "sc"}));
    QCOMPARE(billing.fields(3).value("u"), QStringLiteral("7"));
    // The whole selected record is stored as compact text, with keys in the order the server sent
    // them.
    QCOMPARE(
        app.prefs.readText(k::kSelectedService),
        QStringLiteral(R"({"pid":12,"status":"ACTIVE","name":"Pro","password":"not printed"})"));
    // The map is compared with the re-serialized parse of kServers rather than the raw literal,
    // because the store holds serialized text.
    QCOMPARE(app.prefs.readText(k::kServersByCountry), toJsonText(json(kServers)));
    QCOMPARE(app.prefs.readText(k::kVpnDetails),
             QStringLiteral(R"({"id":42,"username":"vpnuser","password":"vpnsecret"})"));
    QCOMPARE(app.navigator.describe(), QStringList{"/dashboard"});
    QCOMPARE(state->allLocationsView(), QStringLiteral("list"));
    // Countries follow the reply's order (Germany, France, Japan), not alphabetical order. Each
    // country gets a heading, its cards, and a closing divider.
    QCOMPARE(rowsOf(*state->allLocationsModel()),
             (QStringList{"H:Germany", "C:Frankfurt 1", "C:Berlin", "D", "H:France", "C:Paris", "D",
                          "H:Japan", "C:Tokyo", "C:Also Berlin", "D"}));
    // Recommended servers are drawn once the map exists, so the loading flag is off.
    QVERIFY(!state->isLoadingRecommended());
  }

  // A stored selection with a pid is used without asking for services, whatever its status and
  // even when the pid is empty text. A null or absent pid makes the dashboard ask again; it then
  // picks pid 3.
  void storedSelection_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("pid");
    const QStringList asked{"getservices", "getserversbygroup", "getserversbygroup",
                            "getvpndetails"};
    const QStringList used{"getserversbygroup", "getvpndetails"};
    // The pid column holds the text sent in the request: a stored "5" goes out as "5", and the
    // numeric 3 from the reply goes out as "3".
    QTest::newRow("expired service is kept")
        << R"({"pid":"5","status":"Terminated"})" << used << "5";
    QTest::newRow("empty pid counts as a pid") << R"({"pid":"","status":"Active"})" << used << "";
    QTest::newRow("null pid asks again") << R"({"pid":null,"status":"Active"})" << asked << "3";
    QTest::newRow("no pid asks again") << R"({"status":"Active"})" << asked << "3";
  }
  void storedSelection() {
    QFETCH(QString, stored);
    QFETCH(QStringList, actions);
    QFETCH(QString, pid);
    TestApp app;
    Billing billing(app);
    // A lowercase "active" status is enough for the service to be picked.
    billing.replies["getservices"] = R"({"result":"success","data":[{"pid":3,"status":"active"}]})";
    signIn(app);
    store(app, k::kSelectedService, stored);
    QVERIFY(openDashboard(app));
    QCOMPARE(billing.actions(), actions);
    // indexOf finds the first server-list request; only that request's pid is checked.
    QCOMPARE(billing.fields(actions.indexOf("getserversbygroup")).value("pid"), pid);
  }

  // Three ways to end with no usable service: no entry qualifies (a leading space in the status, a
  // null pid, or no pid), the request fails, or data is an object instead of a list.
  void noActiveService_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no service active") << QByteArray(R"({"result":"success","data":[
        {"pid":1,"status":" active"},{"pid":null,"status":"Active"},{"status":"Active"}]})");
    // An empty row leaves getservices unscripted, which this row treats as a failed request.
    QTest::newRow("request failed") << QByteArray();
    QTest::newRow("data not a list") << QByteArray(R"({"result":"success","data":{"pid":1}})");
  }
  void noActiveService() {
    QFETCH(QByteArray, reply);
    TestApp app;
    Billing billing(app);
    if (!reply.isEmpty()) billing.replies["getservices"] = reply;
    signIn(app);
    // A stored record with a null pid forces the dashboard to ask for services again.
    store(app, k::kSelectedService, R"({"pid":null})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    // With no service, the server list is skipped, but the VPN details are still fetched.
    QCOMPARE(billing.actions(), (QStringList{"getservices", "getvpndetails"}));
    // The stored null-pid record is removed rather than kept.
    QVERIFY(!app.prefs.readText(k::kSelectedService));
    QVERIFY(state->noActiveService());
    QCOMPARE(state->allLocationsView(), QStringLiteral("purchase"));
    // No servers were loaded, so the recommended list stays in its loading state.
    QVERIFY(state->isLoadingRecommended());
    // A search that finds nothing still offers the purchase.
    state->onSearchChanged("zzz");
    QCOMPARE(state->allLocationsView(), QStringLiteral("purchase"));
  }

  void failedServerListIsStoredEmptyAndFailedDetailsKeepTheOldRecord() {
    TestApp app;
    Billing billing(app);
    // Without a scripted reply, the server-list request fails, as the test name describes.
    billing.replies.remove("getserversbygroup");
    // An empty data object is treated like a failure: the earlier details record stays in place.
    billing.replies["getvpndetails"] = R"({"result":"success","data":{}})";
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    store(app, k::kVpnDetails, R"({"id":1})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    // A failed list is still stored, as an empty object, and the view shows progress rather than
    // an empty list.
    QCOMPARE(app.prefs.readText(k::kServersByCountry), QStringLiteral("{}"));
    QCOMPARE(state->allLocationsView(), QStringLiteral("progress"));
    QCOMPARE(app.prefs.readText(k::kVpnDetails), QStringLiteral(R"({"id":1})"));

    billing.replies.remove("getvpndetails");
    // Calling the details step directly while its reply is unscripted still reports success, shows
    // no message and keeps the old record, so this failure is silent.
    QCOMPARE(QCoro::waitFor(state->_getServiceDetails()).ok(), true);
    QCOMPARE(app.prefs.readText(k::kVpnDetails), QStringLiteral(R"({"id":1})"));
    QVERIFY(app.messenger.shown().isEmpty());
  }

  void missingCredentials_data() {
    QTest::addColumn<bool>("withEmail");
    QTest::addColumn<QStringList>("actions");
    // With nothing signed in, no request is sent at all and the dashboard is replaced by /login.
    QTest::newRow("no e-mail") << false << QStringList{};
    // The empty password is still sent with getservices; the details step sends to sign-in.
    QTest::newRow("empty password") << true << QStringList{"getservices"};
  }
  void missingCredentials() {
    QFETCH(bool, withEmail);
    QFETCH(QStringList, actions);
    TestApp app;
    Billing billing(app);
    // Signs in with an empty password; the e-mail and the "7" are still written.
    if (withEmail) signIn(app, QString());
    QVERIFY(openDashboard(app));
    QCOMPARE(billing.actions(), actions);
    // The empty password goes out as an empty "p" field.
    if (withEmail) QCOMPARE(billing.fields(0).value("p"), QString());
    // The stack holds only /login, so the dashboard was replaced, not covered.
    QCOMPARE(app.navigator.describe(), QStringList{"/login"});
    QVERIFY(!app.prefs.readText(k::kServersByCountry));
  }

  // Each row either stores one value that cannot be decoded, or scripts a service list with a
  // non-record entry. The sequence stops where it meets the bad value, without navigating.
  void undecodableValuesStopTheSequence_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("services");
    QTest::addColumn<QStringList>("actions");
    const QByteArray none;
    // An empty action list shows that these stored values are decoded before any request is sent.
    QTest::newRow("vpn_server not JSON") << k::kVpnServer << "{oops" << none << QStringList{};
    QTest::newRow("vpn_server not a record") << k::kVpnServer << "[1]" << none << QStringList{};
    QTest::newRow("e-mail not Base64") << k::kVpnEmail << "***" << none << QStringList{};
    QTest::newRow("service not JSON") << k::kSelectedService << "{x" << none << QStringList{};
    // With an empty key nothing is stored (see below); only the service list is bad, so
    // getservices is the one request sent.
    QTest::newRow("service list holds a non-record")
        << QString() << QString()
        << QByteArray(R"({"result":"success","data":[{"pid":1,"status":"Active"},7]})")
        << QStringList{"getservices"};
  }
  void undecodableValuesStopTheSequence() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, services);
    QFETCH(QStringList, actions);
    TestApp app;
    Billing billing(app);
    if (!services.isEmpty()) billing.replies["getservices"] = services;
    signIn(app);
    if (!key.isEmpty()) store(app, key, value);
    auto* state = openDashboard(app);
    QVERIFY(state);
    QCOMPARE(billing.actions(), actions);
    // Unlike missing credentials, a decoding stop keeps the dashboard on screen.
    QCOMPARE(app.navigator.describe(), QStringList{"/dashboard"});
    QVERIFY(!state->connectedServer());
    QCOMPARE(state->allLocationsView(), QStringLiteral("progress"));
    QVERIFY(!app.prefs.readText(k::kVpnDetails));
  }

  void detailsOfAnUnusableKindStopWithoutStoring() {
    TestApp app;
    Billing billing(app);
    // Data that is a number rather than a record.
    billing.replies["getvpndetails"] = R"({"result":"success","data":5})";
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    // Unlike an empty object, which reports success and keeps the old record, a non-record reply
    // makes the step report failure, and nothing is stored.
    QVERIFY(!QCoro::waitFor(state->_getServiceDetails()).ok());
    QVERIFY(!app.prefs.readText(k::kVpnDetails));
  }

  // Closing the dashboard (as a sign-out does, emptying the store) while a request is under
  // way: its reply is dropped and nothing lands in the store or on the screen.
  void closedDuringEachRequestLeavesNoTrace_data() {
    QTest::addColumn<QString>("action");
    // Which request with this action triggers the close: 2 means the second server-list request.
    QTest::addColumn<int>("occurrence");
    QTest::newRow("getservices") << "getservices" << 1;
    QTest::newRow("first server list") << "getserversbygroup" << 1;
    QTest::newRow("second server list") << "getserversbygroup" << 2;
    QTest::newRow("getvpndetails") << "getvpndetails" << 1;
  }
  void closedDuringEachRequestLeavesNoTrace() {
    QFETCH(QString, action);
    QFETCH(int, occurrence);
    TestApp app;
    Billing billing(app);
    billing.replies["getservices"] = R"({"result":"success","data":[{"pid":3,"status":"active"}]})";
    int seen = 0;
    // The hook receives each request's action. On the chosen occurrence it does what a sign-out
    // does: it replaces the stack with /login and empties the store.
    billing.onRequest = [&](const QString& a) {
      // Because of the short circuit, seen only counts matching actions. For getserversbygroup
      // with occurrence 2: getservices returns early, the first list request sets seen to 1, and
      // the second sets it to 2 and closes the screen.
      if (a != action || ++seen != occurrence) return;
      app.navigator.replace(QStringLiteral("/login"));
      // The store is emptied right after the replace, so any reply that arrives later would find
      // an empty store; the checks below prove none of it is written back.
      app.prefs.clear();  // memory is empty at once
    };
    signIn(app);
    auto* state = openDashboard(app);
    QVERIFY(state);
    // The replace unmounts the dashboard; the state object stays reachable through the raw
    // pointer.
    QVERIFY(!state->mounted());
    QCOMPARE(app.navigator.describe(), QStringList{"/login"});
    QCOMPARE(storedKeys(app), QStringList{});
    QVERIFY(app.messenger.shown().isEmpty());
    // No further request with the same action follows the close. For example, closing during the
    // first server list means the second one is never sent.
    QCOMPARE(billing.actions().count(action), occurrence);
  }

  void recommendedPick_data() {
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("picked");
    QTest::newRow("three servers, all of them") << 3 << 3;
    // Twelve servers give five picks, so at most five are recommended.
    QTest::newRow("twelve servers, five") << 12 << 5;
  }
  void recommendedPick() {
    QFETCH(int, servers);
    QFETCH(int, picked);
    TestApp app;
    registerTestRoutes(app);
    auto state = ScreenState::create<DashboardScreenState>(app.ctx);
    // One country with uniquely named servers s0, s1 and so on, so the names identify each pick.
    Json map = Json::object();
    for (int i = 0; i < servers; ++i)
      map["Country"].push_back(Json{{"Name", "s" + std::to_string(i)}, {"IP", std::to_string(i)}});
    // Servers are set directly, with no billing stub, so only the drawing logic is under test.
    state->setServers(map);

    QSet<QString> everDrawn;
    for (int draw = 0; draw < 40; ++draw) {
      const QList<Json> pick = state->_getRecommendedServers();
      QCOMPARE(pick.size(), picked);
      QSet<QString> names;
      for (const Json& s : pick) names << ServerListModel::titleOf(s);
      // Putting the names in a set drops repeats, so an equal size means no server was drawn twice
      // in one draw.
      QCOMPARE(names.size(), picked);  // distinct
      // The union over all draws shows whether every server can be reached, rather than always the
      // same first ones.
      everDrawn |= names;
      QVERIFY(!state->isLoadingRecommended());
    }
    // Forty draws of five out of twelve leave a server out with odds below one in 10^9.
    QCOMPARE(everDrawn.size(), servers);
  }

  void recommendedWaitsWithoutServersAndIsRedrawnOnEveryKeystroke() {
    TestApp app;
    auto state = ScreenState::create<DashboardScreenState>(app.ctx);
    // With no servers, the draw is empty and the loading flag stays on.
    QVERIFY(state->_getRecommendedServers().isEmpty());
    QVERIFY(state->isLoadingRecommended());
    Json map = Json::object();
    // Fifty servers named "0" to "49", with no IP.
    for (int i = 0; i < 50; ++i) map["C"].push_back(Json{{"Name", std::to_string(i)}});
    state->setServers(map);
    state->onSearchChanged("1");
    const QList<Json> first = state->recommendedServers();
    bool changed = false;
    // Alternates between "" and "1" up to ten times, stopping as soon as a draw differs from the
    // first. With fifty servers and five picks, ten identical draws in a row are very unlikely.
    for (int i = 0; i < 10 && !changed; ++i) {
      state->onSearchChanged(i % 2 ? "1" : "");
      changed = state->recommendedServers() != first;
    }
    QVERIFY(changed);
    // The recommended model holds five cards after the redraws.
    QCOMPARE(state->recommendedModel()->count(), 5);
  }

  void search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("view");
    const QStringList all{"H:Germany", "C:Frankfurt 1", "C:Berlin", "D",
                          "H:France",  "C:Paris",       "D",        "H:Japan",
                          "C:Tokyo",   "C:Also Berlin", "D"};
    QTest::newRow("empty query shows all") << "" << all << "list";
    // Matching ignores case, and the stored query is lower-cased (checked below).
    QTest::newRow("capitals") << "BERLIN" << QStringList{"H:Germany", "C:Berlin",      "D",
                                                         "H:Japan",   "C:Also Berlin", "D"}
                              << "list";
    // The leading space is not trimmed: " berlin" matches "Also Berlin" but not "Berlin", which
    // has nothing before the word.
    QTest::newRow("leading space is kept")
        << " berlin" << QStringList{"H:Japan", "C:Also Berlin", "D"} << "list";
    // The hostname is searched even though cards do not show it.
    QTest::newRow("hostname only")
        << "fr1.example" << QStringList{"H:France", "C:Paris", "D"} << "list";
    // "jp" matches the country field of both Japan servers. "Also Berlin" has no "jp" in its name
    // or hostname, so its match comes from the country field alone.
    QTest::newRow("country field only")
        << "jp" << QStringList{"H:Japan", "C:Tokyo", "C:Also Berlin", "D"} << "list";
    QTest::newRow("IP") << "10.0.1." << QStringList{"H:France", "C:Paris", "D"} << "list";
    // A query that matches only the country name keeps the heading and its divider but no cards.
    QTest::newRow("country name only: heading without cards")
        << "germ" << QStringList{"H:Germany", "D"} << "list";
    // When no rows are left, the view switches to noResults.
    QTest::newRow("nothing") << "atlantis" << QStringList{} << "noResults";
  }
  void search() {
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    QFETCH(QString, view);
    TestApp app;
    auto state = ScreenState::create<DashboardScreenState>(app.ctx);
    state->setServers(json(kServers));
    state->onSearchChanged(typed);
    // The query is stored lower-cased but otherwise as typed.
    QCOMPARE(state->searchQuery(), typed.toLower());
    QCOMPARE(rowsOf(*state->allLocationsModel()), rows);
    QCOMPARE(state->allLocationsView(), view);
  }

  void cardTexts_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("flagUrl");
    QTest::newRow("full") << R"({"Name":"A","IP":"1.2.3.4","Flag":"http://f/a.png"})"
                          << "A"
                          << "1.2.3.4"
                          << "http://f/a.png";
    // With no name the title falls back to "Unnamed Server"; with no IP or flag those texts are
    // empty.
    QTest::newRow("nothing") << "{}"
                             << "Unnamed Server"
                             << ""
                             << "";
    // Null fields are treated like absent ones.
    QTest::newRow("nulls") << R"({"Name":null,"IP":null,"Flag":null})"
                           << "Unnamed Server"
                           << ""
                           << "";
    // Numbers become their decimal text; an empty flag stays empty.
    QTest::newRow("empty flag, numbers") << R"({"Name":7,"IP":12,"Flag":""})"
                                         << "7"
                                         << "12"
                                         << "";
  }
  void cardTexts() {
    QFETCH(QString, record);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, flagUrl);
    const Json r = Json::parse(record.toStdString());
    QCOMPARE(ServerListModel::titleOf(r), title);
    QCOMPARE(ServerListModel::subtitleOf(r), subtitle);
    QCOMPARE(ServerListModel::flagUrlOf(r), flagUrl);
  }

  void cardVariants_data() {
    QTest::addColumn<QString>("connected");
    QTest::addColumn<QStringList>("variants");  // of the All Locations cards, in order
    // Nothing is stored under kVpnServer, so all five cards are free.
    QTest::newRow("none connected") << "" << QStringList{"free", "free", "free", "free", "free"};
    // The same server under two countries shows Disconnect in both places.
    QTest::newRow("Berlin connected")
        << R"({"Name":"whatever","IP":"10.0.0.2"})"
        << QStringList{"switch", "connected", "switch", "switch", "connected"};
    // A connected record without an IP matches no card, but because a server counts as connected,
    // every card offers switch.
    QTest::newRow("connected record without IP")
        << R"({"Name":"x"})" << QStringList{"switch", "switch", "switch", "switch", "switch"};
  }
  void cardVariants() {
    QFETCH(QString, connected);
    QFETCH(QStringList, variants);
    TestApp app;
    Billing billing(app);
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    if (!connected.isEmpty()) store(app, k::kVpnServer, connected);
    auto* state = openDashboard(app);
    QVERIFY(state);
    const ServerListModel& model = *state->allLocationsModel();
    QStringList seen;
    // Only card rows carry a variant; headings and dividers are skipped.
    for (int i = 0; i < model.count(); ++i)
      if (model.row(i).kind == ServerListModel::Row::Kind::Card)
        seen << model.data(model.index(i), ServerListModel::VariantRole).toString();
    QCOMPARE(seen, variants);
  }

  void connectWithoutConnectedServerOpensTheConnectionScreen() {
    TestApp app;
    Billing billing(app);
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    // Row 0 is the Germany heading, so row 1 is the first card.
    state->allLocationsModel()->press(1);  // Frankfurt 1
    settle();
    QCOMPARE(app.navigator.describe(), (QStringList{"/dashboard", "ConnectPage"}));
    auto* page = qobject_cast<PlaceholderConnectPage*>(app.navigator.topScreen());
    QVERIFY(page);
    // The connection page receives the full server record, as parsed from the list.
    QCOMPARE(page->server(), json(kServers)["Germany"][0]);
    QVERIFY(page->connectOnOpen());
    // With nothing connected, there is nothing to stop, so no platform call is made.
    QVERIFY(app.platform.calls.isEmpty());
  }

  // The connected server is Berlin: the Switch card (Frankfurt 1, row 1) and the Connected
  // card (Berlin, row 2) each ask before anything is stopped.
  void cardDialogs_data() {
    QTest::addColumn<int>("row");
    // The three endings a dialog can have, and the values the test expects after each.
    QTest::addColumn<int>("answer");  // 1 yes, 0 cancel, -1 dismissed
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("stackAfter");
    const QString sw = "Are you sure you want to connect to new server?";
    const QString dis = "Are you sure you want to disconnect from this server?";
    const QStringList stay{"/dashboard"};
    // Confirming a switch stops the current connection and then pushes the connection page.
    QTest::newRow("switch, yes") << 1 << 1 << sw << QStringList{"/dashboard", "ConnectPage"};
    QTest::newRow("switch, cancel") << 1 << 0 << sw << stay;
    QTest::newRow("switch, dismissed") << 1 << -1 << sw << stay;
    // Confirming a disconnect stops the connection and stays on the dashboard.
    QTest::newRow("disconnect, yes") << 2 << 1 << dis << stay;
    QTest::newRow("disconnect, cancel") << 2 << 0 << dis << stay;
    QTest::newRow("disconnect, dismissed") << 2 << -1 << dis << stay;
  }
  void cardDialogs() {
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, stackAfter);
    TestApp app;
    Billing billing(app);
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    store(app, k::kVpnServer, R"({"Name":"Berlin","IP":"10.0.0.2"})");
    // The connected flag is stored as text, while the connected time below is stored as an
    // integer.
    store(app, k::kVpnConnected, "true");
    QVERIFY(QCoro::waitFor(app.prefs.writeInt(k::kVpnConnectedTime, 1700000000)).ok());
    auto* state = openDashboard(app);
    QVERIFY(state);

    state->allLocationsModel()->press(row);
    settle();
    // Both card kinds use a dialog titled "Disconnect VPN"; only the question differs.
    QCOMPARE(app.navigator.describe(), (QStringList{"/dashboard", "dialog:Disconnect VPN"}));
    auto* dialog = app.navigator.topDialog();
    QCOMPARE(dialog->text, question);
    QCOMPARE(dialog->cancelText, QStringLiteral("Cancel"));
    QCOMPARE(dialog->confirmText, QStringLiteral("Yes"));
    QCOMPARE(dialog->look, QStringLiteral("disconnect"));
    // Dismissing is a separate path from Cancel, but both count as a no.
    if (answer < 0)
      app.navigator.dismissDialog();
    else
      app.navigator.answerDialog(answer == 1);
    settle();

    QCOMPARE(app.navigator.describe(), stackAfter);
    // Any answer but yes leaves the connection, the stored flag, the platform and the messages
    // untouched.
    if (answer != 1) {
      QVERIFY(state->connectedServer());
      QCOMPARE(app.prefs.readText(k::kVpnConnected), QStringLiteral("true"));
      QVERIFY(app.platform.calls.isEmpty());
      QVERIFY(app.messenger.shown().isEmpty());
      return;
    }
    QVERIFY(!state->connectedServer());
    // A yes erases the server record, the flag and the time, whichever reader holds each of them.
    for (const QString& key : {k::kVpnServer, k::kVpnConnected, k::kVpnConnectedTime})
      QVERIFY2(!app.prefs.readText(key) && !app.prefs.readInt(key), qPrintable(key));
    // The auth file is deleted before the process killer starts, in this order.
    QCOMPARE(app.platform.calls,
             (QStringList{"delete /fake-tmp/auth.txt", "start pkill -x openvpn"}));
    QCOMPARE(app.messenger.shown(), QStringList{"Disconnected from VPN server."});
    const ServerListModel& model = *state->allLocationsModel();
    // Once the connection is gone, every card goes back to free.
    for (int i = 0; i < model.count(); ++i)
      if (model.row(i).kind == ServerListModel::Row::Kind::Card)
        QCOMPARE(model.data(model.index(i), ServerListModel::VariantRole).toString(), "free");
  }

  // A sign-out elsewhere empties the stack while a dialog of this dashboard is up: the
  // dialog ends without an answer and nothing of the card or menu steps runs.
  void closedWhileADialogIsUpLeavesNoTrace_data() {
    QTest::addColumn<int>("row");  // -1: the logout dialog of the menu
    QTest::newRow("switch card") << 1;
    QTest::newRow("connected card") << 2;
    QTest::newRow("logout") << -1;
  }
  void closedWhileADialogIsUpLeavesNoTrace() {
    QFETCH(int, row);
    TestApp app;
    Billing billing(app);
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    store(app, k::kVpnServer, R"({"IP":"10.0.0.2"})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    // A snapshot of the stored keys, taken before the dialog opens.
    const QStringList before = storedKeys(app);
    if (row < 0)
      state->onMenuSelected("logout");
    else
      state->allLocationsModel()->press(row);
    settle();
    QVERIFY(app.navigator.topDialog());
    // The stack is reset while the dialog is still open, so the dialog ends without an answer.
    app.navigator.resetTo(QStringLiteral("/login"));
    settle();
    // Run after settle, so the checks also come after the closed screen has been torn down.
    flushDeletes();
    QCOMPARE(app.navigator.describe(), QStringList{"/login"});
    QCOMPARE(storedKeys(app), before);
    QVERIFY(app.platform.calls.isEmpty());
    QVERIFY(app.messenger.shown().isEmpty());
  }

  void freeCardMeetingAConnectionAsksItsOwnQuestion() {
    TestApp app;
    Billing billing(app);
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    // A connected server that appears nowhere in the list.
    store(app, k::kVpnServer, R"({"IP":"9.9.9.9"})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    // Calls the card step directly with Free while another server is connected, a pairing the
    // model does not produce here. It asks a third question, different from the switch and
    // disconnect ones.
    state->_handleConnect(json(R"({"IP":"1.1.1.1"})"), CardVariant::Free);
    settle();
    QVERIFY(app.navigator.topDialog());
    QCOMPARE(app.navigator.topDialog()->text,
             QStringLiteral("Are you sure you want to disconnect from the connected server?"));
  }

  void killerThatCannotStartEndsTheCardSteps() {
    TestApp app;
    Billing billing(app);
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    // Row 1, Frankfurt 1, is therefore a Switch card.
    store(app, k::kVpnServer, R"({"IP":"10.0.0.2"})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    // From here on, starting a process fails, so the process killer cannot run.
    app.platform.startFails = true;
    state->allLocationsModel()->press(1);
    settle();
    app.navigator.answerDialog(true);
    settle();
    QCOMPARE(app.navigator.describe(), QStringList{"/dashboard"});
    // Even though the killer fails, the stored server is gone and the dashboard holds no
    // connection. No connection page is pushed and no message is shown.
    QVERIFY(!app.prefs.readText(k::kVpnServer));
    QVERIFY(!state->connectedServer());
    QVERIFY(app.messenger.shown().isEmpty());
  }

  void menuSettingsPushesTheAccountScreen() {
    TestApp app;
    Billing billing(app);
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    state->onMenuSelected("settings");
    // Settings is pushed on top of the dashboard, which stays mounted below it.
    QCOMPARE(app.navigator.describe(), (QStringList{"/dashboard", "/settings"}));
    QVERIFY(state->mounted());
  }

  void refreshReloadsOnlyTheServerList() {
    TestApp app;
    Billing billing(app);
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    // The query set before the refresh must still filter the new list afterwards.
    state->onSearchChanged("paris");
    billing.replies["getserversbygroup"] =
        R"({"result":"success","data":{"Servers":{"Spain":[{"Name":"Paris Madrid"}]}}})";
    bool refreshingSeenBySearch = false;
    // The hook reads the flag while the request is being sent, which proves the flag is on during
    // the request.
    billing.onRequest = [&](const QString&) { refreshingSeenBySearch = state->isRefreshing(); };
    QCoro::waitFor(state->_refresh());
    QVERIFY(refreshingSeenBySearch);
    QVERIFY(!state->isRefreshing());
    // With a stored pid, the opening sequence loads the list once. The refresh adds exactly one
    // list request and no details request.
    QCOMPARE(billing.actions(),
             (QStringList{"getserversbygroup", "getvpndetails", "getserversbygroup"}));
    QCOMPARE(rowsOf(*state->allLocationsModel()), (QStringList{"H:Spain", "C:Paris Madrid", "D"}));
    QCOMPARE(state->searchQuery(), QStringLiteral("paris"));
  }

  void refreshWithoutSelectedServiceChangesNothing() {
    TestApp app;
    registerTestRoutes(app);
    auto state = ScreenState::create<DashboardScreenState>(app.ctx);
    // No billing stub and no stored selection: the refresh has nothing to load.
    QSignalSpy rebuilt(state.get(), &DashboardScreenState::rebuilt);
    QCoro::waitFor(state->_refresh());
    // The flag is still turned on and off, and each change emits rebuilt once.
    QCOMPARE(rebuilt.count(), 2);  // on and off
    QVERIFY(!state->isRefreshing());
    QCOMPARE(state->allLocationsView(), QStringLiteral("progress"));
  }

  void logoutDialog_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("logout") << 1;
    QTest::newRow("cancel") << 0;
    QTest::newRow("dismissed") << -1;
  }
  void logoutDialog() {
    QFETCH(int, answer);
    TestApp app;
    Billing billing(app);
    signIn(app);
    store(app, k::kSelectedService, R"({"pid":"5"})");
    auto* state = openDashboard(app);
    QVERIFY(state);
    const QStringList before = storedKeys(app);
    // The sign-in password and the fetched details are stored before the logout.
    QVERIFY(before.contains(k::kVpnPassword) && before.contains(k::kVpnDetails));

    state->onMenuSelected("logout");
    settle();
    auto* dialog = app.navigator.topDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->title, QStringLiteral("Logout"));
    QCOMPARE(dialog->text, QStringLiteral("Are you sure you want to log out?"));
    QCOMPARE(dialog->cancelText, QStringLiteral("Cancel"));
    QCOMPARE(dialog->confirmText, QStringLiteral("Logout"));
    QCOMPARE(dialog->look, QStringLiteral("logout"));
    if (answer < 0)
      app.navigator.dismissDialog();
    else
      app.navigator.answerDialog(answer == 1);
    settle();
    // Waits until the store's writes are persisted, so the checks see what was written, not only
    // what is in memory.
    QCoro::waitFor(app.prefs.persisted());

    if (answer != 1) {
      QCOMPARE(storedKeys(app), before);
      QCOMPARE(app.navigator.describe(), QStringList{"/dashboard"});
      QVERIFY(app.platform.calls.isEmpty());
      return;
    }
    // No engine was running: the task killer runs all the same.
    QCOMPARE(storedKeys(app), QStringList{});
    // Logging out also empties the platform vault.
    QVERIFY(app.platform.fakeVault().entries.isEmpty());
    QCOMPARE(app.navigator.describe(), QStringList{"/login"});
    // Logging out runs the same two stop steps as a confirmed disconnect.
    QCOMPARE(app.platform.calls,
             (QStringList{"delete /fake-tmp/auth.txt", "start pkill -x openvpn"}));
    QVERIFY(app.messenger.shown().isEmpty());
  }

  void buyVpn_data() {
    QTest::addColumn<bool>("canOpen");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("messages");
    const QString page = "http://127.0.0.1:9/clients/";
    // The page is checked with canOpen before it is opened.
    QTest::newRow("opens") << true << QStringList{"canOpen " + page, "open " + page}
                           << QStringList{};
    // When the page cannot be opened, open is never called and a message is shown instead.
    QTest::newRow("cannot open") << false << QStringList{"canOpen " + page}
                                 << QStringList{"Could not open purchase page."};
  }
  void buyVpn() {
    QFETCH(bool, canOpen);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, messages);
    TestApp app;
    // No sign-in and no billing stub are needed; only the platform's calls and the messages are
    // checked.
    auto state = ScreenState::create<DashboardScreenState>(app.ctx);
    app.platform.canOpen = canOpen;
    QCoro::waitFor(state->_buyVpn());
    QCOMPARE(app.platform.calls, calls);
    QCOMPARE(app.messenger.shown(), messages);
  }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(DashboardTest)
#include "test_dashboard.moc"
