/*
 * Tests the account screen: its texts before any reply, the form fields and console output of the
 * services request, which service record it shows and how its name and due date read, and what a
 * load that finds nothing active or fails leaves behind. Further tests cover missing credentials,
 * a reply after closing, the hand-over of the list to the services page with a reload when that
 * page closes, and the icon chosen for an info card title. Each test builds a ServicesFixture,
 * scripts the server with replyWith, enqueue or a hanging fallback, opens the screen above
 * "/dashboard" through openSettings and waits for loads with waitForLoads before reading
 * properties.
 */
#include <QtTest>

#include "screens/manage_services.h"
#include "screens/settings.h"
#include "support/services_fixture.h"

using namespace orv;
using namespace orv::test;

// Both types appear as QTest data columns in this file.
Q_DECLARE_METATYPE(orv::Json)
Q_DECLARE_METATYPE(orv::test::ScriptedReply)

namespace {

// Shown by every text property until a load succeeds, while userEmail stays empty instead.
const QString kLoading = QStringLiteral("loading..");
const QString kDash = QStringLiteral("\u2014");

// The account screen on top of a stand-in screen, so that it can be closed.
std::shared_ptr<SettingsScreenState> openSettings(ServicesFixture& f) {
  f.app.navigator.push(QStringLiteral("/dashboard"));
  // No settle here: the load the screen starts may still be running when it is returned, so tests
  // wait for it themselves.
  auto screen = ScreenState::create<SettingsScreenState>(f.app.ctx);
  f.app.navigator.push(screen);
  return screen;
}

}  // namespace

class SettingsScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void initialTextsBeforeTheFirstReply() {
    ServicesFixture f;
    // A hanging reply keeps the first load open, so the texts seen are the initial ones.
    f.server.setFallback(ScriptedReply::hang());
    auto screen = openSettings(f);
    QCOMPARE(screen->userEmail(), QString());
    QCOMPARE(screen->serviceName(), kLoading);
    QCOMPARE(screen->serviceNameText(), kLoading);
    QCOMPARE(screen->servicesRowText(), QStringLiteral("Selected: loading.."));
    QCOMPARE(screen->activeDevice(), kLoading);
    QCOMPARE(screen->expiryDate(), kLoading);
    // The list starts as an empty JSON array rather than null.
    QVERIFY(screen->userServices().is_array() && screen->userServices().empty());
    // After the timeout serviceName still shows the loading text, so a timed-out load counts as
    // failed.
    QVERIFY(f.timeOutHungRequests(1));
    QCOMPARE(screen->serviceName(), kLoading);
  }

  // The account screen's request puts "format" ahead of "r", and "u" last.
  void requestFieldsInOrder_data() {
    QTest::addColumn<bool>("storeUserId");
    QTest::addColumn<QString>("u");
    QTest::newRow("stored user id") << true << "1042";
    QTest::newRow("no user id stored") << false << "";
  }
  void requestFieldsInOrder() {
    QFETCH(bool, storeUserId);
    QFETCH(QString, u);
    ServicesFixture f;
    // Without a stored user id the request still carries "u", with an empty value.
    if (!storeUserId) QCoro::waitFor(f.app.prefs.remove(prefkeys::kVpnUserId));
    f.replyWith(Json::array());
    openSettings(f);
    QVERIFY(f.waitForLoads(1));
    QCOMPARE(f.server.requests().size(), 1);
    const auto fields = formFieldsOf(f.server.requests()[0]);
    // The exact order of names is compared; the values of "r" and "a" are not checked here.
    QCOMPARE(fieldNames(fields), QStringList({"action", "e", "p", "format", "r", "sc", "a", "u"}));
    QCOMPARE(fieldValue(fields, "action"), QStringLiteral("getservices"));
    QCOMPARE(fieldValue(fields, "e"), ServicesFixture::kEmail);
    QCOMPARE(fieldValue(fields, "p"), ServicesFixture::kPassword);
    QCOMPARE(fieldValue(fields, "format"), QStringLiteral("JSON"));
    // "sc" must equal the API's signature for the e-mail that was sent.
    QCOMPARE(fieldValue(fields, "sc"), f.app.api.signature(ServicesFixture::kEmail));
    QCOMPARE(fieldValue(fields, "u"), u);
  }

  // The console line carries the reply but never a password, at any depth.
  void consoleLineLeavesPasswordsOut() {
    ServicesFixture f;
    Json reply = Json::parse(R"({"result":"success","password":"Top-Level-Secret",
        "data":[{"pid":1,"name":"A","status":"Active","password":"Nested-Secret",
                 "extra":{"password":"Deep-Secret","kept":"yes"}}]})");
    // The raw reply holds password members at the top level, in a record and inside a nested
    // object.
    f.server.enqueue(ScriptedReply::respond(200, QByteArray::fromStdString(reply.dump())));
    openSettings(f);
    QVERIFY(f.waitForLoads(1));
    const QString line = f.responseLines().constFirst();
    QVERIFY2(!line.contains("Secret"), qPrintable(line));
    QVERIFY(!line.contains("\"password\""));
    // The sibling of a nested password is kept, so only the password members are removed, not the
    // objects holding them.
    QVERIFY(line.contains("\"kept\":\"yes\""));
    QVERIFY(line.contains("\"name\":\"A\""));
    // Nor does the request's password reach the console in any line.
    for (const QString& l : f.console.lines()) QVERIFY(!l.contains(ServicesFixture::kPassword));
  }

  // Which record the screen shows and how.
  void shownService_data() {
    // Rows give the list, an optional stored selection, the expected name for both serviceName and
    // serviceNameText, the services row text and the expiry text.
    QTest::addColumn<Json>("services");
    QTest::addColumn<Json>("stored");  // null: no selection stored
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rowText");
    QTest::addColumn<QString>("expiry");

    const Json cancelled = service(7, "Old", "Cancelled", "2024-06-30");
    const Json first = service(12, "First", "Active", "2025-01-01");
    const Json second = service("34", "Second", "active", "2025-02-02");
    const Json twoActive = Json::array({cancelled, first, second});

    // With nothing stored the first active record wins and the cancelled record before it is
    // skipped.
    QTest::newRow("nothing stored: first active, skipping inactive")
        << twoActive << Json() << "First"
        << "Selected: First"
        << "1st Jan, 2025";
    QTest::newRow("stored numeric pid matches a text pid")
        << twoActive << Json{{"pid", 34}} << "Second"
        << "Selected: Second"
        << "2nd Feb, 2025";
    // The stored copy's name is ignored; the shown name comes from the fresh list.
    QTest::newRow("stored text pid matches a numeric pid")
        << twoActive << Json{{"pid", "12"}, {"name", "stale copy"}} << "First"
        << "Selected: First"
        << "1st Jan, 2025";
    // pid 7 is the cancelled record, so the selection falls back to the first active one.
    QTest::newRow("stored selection no longer active") << twoActive << Json{{"pid", 7}} << "First"
                                                       << "Selected: First"
                                                       << "1st Jan, 2025";
    QTest::newRow("stored selection without pid")
        << twoActive << Json{{"name", "Second"}} << "First"
        << "Selected: First"
        << "1st Jan, 2025";
    QTest::newRow("status in capitals counts as active")
        << Json::array({cancelled, service(5, "Loud", "ACTIVE", "2025-03-03")}) << Json() << "Loud"
        << "Selected: Loud"
        << "3rd Mar, 2025";
    // Named and numeric character references are both decoded in the shown name and row text.
    QTest::newRow("encoded ampersand and numeric references")
        << Json::array({service(1, "VPN &amp; More &#8211; Caf&eacute;", "Active", "2025-06-20")})
        << Json() << "VPN & More \u2013 Caf\u00e9"
        << "Selected: VPN & More \u2013 Caf\u00e9"
        << "20th Jun, 2025";
    // February 2025 has 28 days, so day 30 runs two days past its end and reads as 2nd March.
    Json unnamed = service(1, "x", "Active", "2025-02-30");
    unnamed.erase("name");
    QTest::newRow("no name shows a hyphen; day 30 of February carries into March")
        << Json::array({unnamed}) << Json() << "-"
        << "Selected: -"
        << "2nd Mar, 2025";
    // An empty name keeps the name texts empty but switches the row text; a due date carrying a
    // time of day is still read.
    QTest::newRow("empty name: no services available")
        << Json::array({service(1, "", "Active", "2024-12-31 00:00:00")}) << Json() << ""
        << "No services available"
        << "31st Dec, 2024";
    Json undated = service(1, "Undated", "Active", "");
    undated.erase("nextduedate");
    // Both a missing and an unreadable due date show the dash.
    QTest::newRow("no due date") << Json::array({undated}) << Json() << "Undated"
                                 << "Selected: Undated" << kDash;
    QTest::newRow("unreadable due date")
        << Json::array({service(1, "Odd", "Active", "31/12/2025")}) << Json() << "Odd"
        << "Selected: Odd" << kDash;
  }
  void shownService() {
    QFETCH(Json, services);
    QFETCH(Json, stored);
    QFETCH(QString, name);
    QFETCH(QString, rowText);
    QFETCH(QString, expiry);
    ServicesFixture f;
    if (!stored.is_null()) f.storeSelection(stored);
    f.replyWith(services);
    auto screen = openSettings(f);
    QVERIFY(f.waitForLoads(1));
    QCOMPARE(screen->serviceName(), name);
    QCOMPARE(screen->serviceNameText(), name);
    QCOMPARE(screen->servicesRowText(), rowText);
    QCOMPARE(screen->expiryDate(), expiry);
    // An active record being shown gives an active-device count of "1".
    QCOMPARE(screen->activeDevice(), QStringLiteral("1"));
    QCOMPARE(screen->userEmail(), ServicesFixture::kEmail);
    // The whole list is kept as received, inactive records included.
    QCOMPARE(screen->userServices(), services);
  }

  // A record with no status counts as inactive; a "data" that is not an array is kept as an empty
  // array.
  void noActiveService_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Json>("kept");
    const Json inactive = Json::array({service(1, "A", "Cancelled", "2025-01-01"),
                                       service(2, "B", "Suspended", "2025-01-01"),
                                       Json{{"pid", 3}, {"name", "no status"}}});
    QTest::newRow("none active") << servicesReply(inactive) << inactive;
    QTest::newRow("empty list") << servicesReply(Json::array()) << Json::array();
    QTest::newRow("data is an object")
        << QByteArray(R"({"result":"success","data":{"pid":1,"status":"Active"}})")
        << Json::array();
    QTest::newRow("data is text") << QByteArray(R"({"result":"success","data":"none"})")
                                  << Json::array();
    QTest::newRow("no data") << QByteArray(R"({"result":"success"})") << Json::array();
  }
  void noActiveService() {
    QFETCH(QByteArray, reply);
    QFETCH(Json, kept);
    ServicesFixture f;
    // A selection is stored in every row, yet with no active record it plays no part in the texts.
    f.storeSelection(Json{{"pid", 1}});
    f.server.enqueue(ScriptedReply::respond(200, reply));
    auto screen = openSettings(f);
    QVERIFY(f.waitForLoads(1));
    QCOMPARE(screen->serviceName(), QStringLiteral("No active services"));
    QCOMPARE(screen->servicesRowText(), QStringLiteral("Selected: No active services"));
    // No active record gives "0" devices and a hyphen for the expiry.
    QCOMPARE(screen->activeDevice(), QStringLiteral("0"));
    QCOMPARE(screen->expiryDate(), QStringLiteral("-"));
    QCOMPARE(screen->userEmail(), ServicesFixture::kEmail);
    QCOMPARE(screen->userServices(), kept);
  }

  // Loads that end early leave the initial texts as they are.
  void failedLoadChangesNothing_data() {
    // Each row ends the load early, either by the reply or by the stored selection.
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<Json>("stored");
    const Json ok = Json::array({service(1, "A", "Active", "2025-01-01")});
    QTest::newRow("error result") << ScriptedReply::respond(
                                         200, R"({"result":"error","message":"Invalid"})")
                                  << Json();
    QTest::newRow("no result member")
        << ScriptedReply::respond(200, R"({"data":[{"pid":1,"status":"Active"}]})") << Json();
    QTest::newRow("server error status")
        << ScriptedReply::respond(500, servicesReply(ok)) << Json();
    QTest::newRow("connection dropped") << ScriptedReply::drop() << Json();
    // The reply is fine here, but a stored selection that is a JSON array still stops the load
    // before any text changes.
    QTest::newRow("stored selection is not an object")
        << ScriptedReply::respond(200, servicesReply(ok)) << Json::array({1, 2});
    Json numericDue = ok;
    // A numeric due date also stops the load instead of showing the dash.
    numericDue[0]["nextduedate"] = 20250101;
    QTest::newRow("due date that is not text")
        << ScriptedReply::respond(200, servicesReply(numericDue)) << Json();
  }
  void failedLoadChangesNothing() {
    QFETCH(ScriptedReply, reply);
    QFETCH(Json, stored);
    ServicesFixture f;
    if (!stored.is_null()) f.storeSelection(stored);
    f.server.enqueue(reply);
    auto screen = openSettings(f);
    QVERIFY(f.waitForLoads(1));
    // Extra settling lets any follow-up work run, so a late change to the texts would show.
    settle();
    QCOMPARE(screen->userEmail(), QString());
    QCOMPARE(screen->serviceName(), kLoading);
    QCOMPARE(screen->serviceNameText(), kLoading);
    QCOMPARE(screen->activeDevice(), kLoading);
    QCOMPARE(screen->expiryDate(), kLoading);
    QVERIFY(screen->userServices().empty());
  }

  void noStoredCredentialsSendsNothing_data() {
    QTest::addColumn<bool>("storeEmail");
    QTest::addColumn<bool>("storePassword");
    QTest::newRow("neither") << false << false;
    QTest::newRow("no password") << true << false;
    QTest::newRow("no e-mail") << false << true;
  }
  void noStoredCredentialsSendsNothing() {
    QFETCH(bool, storeEmail);
    QFETCH(bool, storePassword);
    // Signed in, then one or both stored credentials are removed.
    ServicesFixture f(/*signIn=*/true);
    if (!storeEmail) QCoro::waitFor(f.app.prefs.remove(prefkeys::kVpnEmail));
    if (!storePassword) QCoro::waitFor(f.app.prefs.remove(prefkeys::kVpnPassword));
    auto screen = openSettings(f);
    // Run the load to its end: it must not get as far as a request.
    QCoro::waitFor(screen->_loadUserServerDetails());
    settle();
    // No request at all, so the texts and e-mail keep their initial values.
    QCOMPARE(f.server.requests().size(), 0);
    QCOMPARE(screen->serviceName(), kLoading);
    QCOMPARE(screen->userEmail(), QString());
  }

  // A reply that arrives after the screen was closed leaves no trace on it.
  void loadAfterCloseChangesNothing() {
    ServicesFixture f;
    f.replyWith(Json::array({service(1, "A", "Active", "2025-01-01")}));
    auto screen = openSettings(f);
    // Going back pops the screen before its load's reply is handled.
    f.app.navigator.back();
    QVERIFY(!screen->mounted());
    QVERIFY(f.waitForLoads(1));
    settle();
    QCOMPARE(screen->serviceName(), kLoading);
    QCOMPARE(screen->userEmail(), QString());
    QVERIFY(screen->userServices().empty());
    QCOMPARE(screen->serviceNameText(), QString());  // the text holder went with the screen
  }

  // The services page gets the list of the last load; closing it loads again.
  void servicesPageAndReload() {
    ServicesFixture f;
    const Json firstList = Json::array(
        {service(1, "A", "Active", "2025-01-01"), service(2, "B", "Cancelled", "2025-01-01")});
    const Json secondList = Json::array({service(3, "C", "Active", "2026-05-22")});
    // Replies are queued in order: the first serves the opening load, the second the reload after
    // the page closes.
    f.replyWith(firstList);
    f.replyWith(secondList);
    auto screen = openSettings(f);
    QVERIFY(f.waitForLoads(1));

    screen->openManageServices();
    QCOMPARE(f.app.navigator.describe(),
             QStringList({"/dashboard", "/settings", "ManageServicesPage"}));
    auto* top = qobject_cast<ManageServicesPageState*>(f.app.navigator.topScreen());
    QVERIFY(top);
    // Kept alive past its pop, to look at its list afterwards.
    auto page = std::static_pointer_cast<ManageServicesPageState>(top->shared_from_this());
    QCOMPARE(page->services(), firstList);
    QCOMPARE(f.server.requests().size(), 1);

    // Popping the page makes the account screen load again, and the second reply answers that
    // load.
    f.app.navigator.back();
    QVERIFY(f.waitForLoads(2));
    QCOMPARE(f.server.requests().size(), 2);
    QCOMPARE(screen->serviceName(), QStringLiteral("C"));
    // "2026-05-22" from the second list reads as "22nd May, 2026".
    QCOMPARE(screen->expiryDate(), QStringLiteral("22nd May, 2026"));
    QCOMPARE(screen->userServices(), secondList);
    // The page keeps the list it was built with.
    QCOMPARE(page->services(), firstList);
  }

  void servicesPageBeforeTheFirstLoadGetsAnEmptyList() {
    ServicesFixture f;
    // The load never ends, so the page is built from the screen's initial empty list.
    f.server.setFallback(ScriptedReply::hang());
    auto screen = openSettings(f);
    screen->openManageServices();
    auto* page = qobject_cast<ManageServicesPageState*>(f.app.navigator.topScreen());
    QVERIFY(page);
    QVERIFY(page->services().empty());
    QVERIFY(!page->hasActiveServices());
    QVERIFY(f.timeOutHungRequests(1));
  }

  // Titles match regardless of case, so "active device" maps to "devices", and any unknown title
  // maps to "info".
  void infoCardIcons_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::newRow("Email") << "Email"
                           << "email";
    QTest::newRow("lower case") << "active device"
                                << "devices";
    QTest::newRow("Expiry Date") << "Expiry Date"
                                 << "calendar";
    QTest::newRow("other") << "Manage Services"
                           << "info";
  }
  void infoCardIcons() {
    QFETCH(QString, title);
    QFETCH(QString, icon);
    QCOMPARE(SettingsScreenState::infoCardIcon(title), icon);
  }
};

QTEST_MAIN(SettingsScreenTest)
#include "test_settings.moc"
