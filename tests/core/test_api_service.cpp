/*
 * Drives ApiService against a local scripted HTTP server and a fake clock. Each fixture points the
 * billing address at the server, posts signed multipart form fields, and runs the event loop until
 * the reply record arrives. The tests pin the signature and field order, and the exact bytes and
 * headers sent. They also pin how bad statuses, unparsable bodies, dropped connections, timeouts
 * and redirects are folded into an error record holding result and message. Finally they check how
 * getServerList turns a reply into an ordered country map, an empty map or an error.
 */
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include "core/api_service.h"
#include "support/fake_platform.h"
#include "support/scripted_http_server.h"

using namespace orv;
using orv::test::FakeClock;
using orv::test::RecordedRequest;
using orv::test::ScriptedHttpServer;
using orv::test::ScriptedReply;

// Registers ScriptedReply so that connectionFailures_data can use it as a data column.
Q_DECLARE_METATYPE(orv::test::ScriptedReply)

namespace {

constexpr int kNetworkWaitMs = 15000;  // only bounds a broken test; nothing waits for it

// The values are fixed so that the expected signatures below match on every run; only the billing
// address changes per test.
DeploymentSettings settingsFor(const QUrl& base) {
  DeploymentSettings s;
  s.billingBaseAddress = base;
  s.resellerId = QStringLiteral("1234567");
  s.accessKey = QStringLiteral("AbCdEf123456");
  s.signingSecret = QStringLiteral("Zq8#Made-Up!42");
  s.flagServiceAddress = QUrl(QStringLiteral("https://flags.example.test/"));
  s.engineDir = QStringLiteral("/usr/sbin");
  return s;
}

// Lets a test start a request without awaiting it: the result lands in an optional that the caller
// owns and polls. The target must outlive the task.
QCoro::Task<> postInto(const ApiService* api, FormFields fields, std::optional<Json>* out) {
  *out = co_await api->post(std::move(fields));
}

// Same bridge for getServerList; an empty optional means no result has arrived yet.
QCoro::Task<> serversInto(const ApiService* api, FormFields fields,
                          std::optional<Result<ServerMap>>* out) {
  *out = co_await api->getServerList(std::move(fields));
}

// A member rendered as text; empty when absent.
QString member(const Json& reply, const char* name) {
  // Used to read result, message and the handler's for member from reply records.
  const auto it = reply.find(name);
  return it != reply.end() ? renderAsText(*it) : QString();
}

QString messageOf(const Json& reply) { return member(reply, "message"); }

// The boundary announced in a recorded request's content-type.
QByteArray boundaryOf(const RecordedRequest& request) {
  // Gives an empty array when the header is missing or is not multipart form data with a boundary;
  // requestOnTheWire treats that as a failure.
  const QByteArray type = request.header("content-type");
  const QByteArray prefix = "multipart/form-data; boundary=";
  return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

// Members are built in declaration order. The server is listening and has a base URL before
// settings are made, and api is built last from settings and clock. Reordering them would hand api
// settings that are not yet built.
struct Fixture {
  explicit Fixture(bool keepAlive = false)
      : server(keepAlive), settings(settingsFor(server.baseUrl())), api(settings, clock) {}
  ScriptedHttpServer server;
  FakeClock clock;
  DeploymentSettings settings;
  ApiService api;

  // Posts and lets the event loop run until the reply record arrives.
  Json post(const FormFields& fields) {
    std::optional<Json> reply;
    postInto(&api, fields, &reply);
    // On timeout this returns a record with only a test member, so later checks on result or
    // message fail instead of the test hanging.
    if (!QTest::qWaitFor([&] { return reply.has_value(); }, kNetworkWaitMs)) {
      return Json{{"test", "no reply"}};
    }
    return *reply;
  }
  Result<ServerMap> servers(const Json& replyBody) {
    // Queues the body as a 200 reply, then asks for the server list with freshly signed fields.
    server.enqueue(ScriptedReply::respond(200, QByteArray::fromStdString(replyBody.dump())));
    std::optional<Result<ServerMap>> result;
    serversInto(&api, api.signedFields("getserversbygroup", "a@b.c", "pw"), &result);
    if (!QTest::qWaitFor([&] { return result.has_value(); }, kNetworkWaitMs)) {
      return Result<ServerMap>::failure("test: no result");
    }
    return *result;
  }
};

// Unsigned fields: the tests need a recognisable body, and a password to search for in the log.
const FormFields loginFields = {
    {"action", "ValidateLogin"}, {"e", "user@example.com"}, {"p", "s3cret-Pa55"}};

}  // namespace

class TestApiService : public QObject {
  Q_OBJECT

 private slots:
  // Fails at once if the scripted server cannot listen, since every network test depends on it.
  void initTestCase() { QVERIFY(ScriptedHttpServer().isListening()); }

  // ---- signature and fields

  void signatureVectors_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("expected");
    // Worked out independently (Python hashlib) for the fixture's made-up constants.
    QTest::newRow("plain") << "user@example.com"
                           << "91dd19b4d9bcb56ef49bbee87fbbe887";
    QTest::newRow("other account") << "other@example.com"
                                   << "80b1b8cd66e22d09695bef5fdf3bc323";
    QTest::newRow("non-ASCII e-mail as UTF-8")
        << QString::fromUtf8("j\u00fcrgen@example.com") << "e170e5cd3fb69ed1771782072d941dc9";
    QTest::newRow("empty e-mail") << ""
                                  << "b7d56275955a1189df2202f4eec95934";
  }
  void signatureVectors() {
    QFETCH(QString, email);
    QFETCH(QString, expected);
    FakeClock clock;
    const DeploymentSettings settings = settingsFor(QUrl("https://billing.example.test"));
    const ApiService api(settings, clock);
    // Requires exactly 32 lower-case hex digits; the format is checked first so that a malformed
    // value prints itself.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    const QString sig = api.signature(email);
    QVERIFY2(hex.match(sig).hasMatch(), qPrintable(sig));
    QCOMPARE(sig, expected);
  }

  void signatureFollowsEmailOnly() {
    FakeClock clock;
    const DeploymentSettings settings = settingsFor(QUrl("https://billing.example.test"));
    const ApiService api(settings, clock);
    // In the standard order sc is at index 5: action, e, p, r, format, sc, a.
    auto sc = [](const FormFields& f) { return f.at(5).value; };
    const QString base = sc(api.signedFields("ValidateLogin", "user@example.com", "one"));
    // Changing the action and password leaves the signature unchanged, so among these inputs it
    // depends on the e-mail alone.
    QCOMPARE(sc(api.signedFields("getservices", "user@example.com", "two")), base);
    QCOMPARE(sc(api.signedFields("getvpndetails", "user@example.com", "")), base);
    // Case counts: a capital letter in the e-mail changes the signature, so it is not lower-cased
    // before signing.
    QVERIFY(sc(api.signedFields("ValidateLogin", "User@example.com", "one")) != base);
    QVERIFY(sc(api.signedFields("ValidateLogin", "user@example.co", "one")) != base);
  }

  void signedFieldOrder_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("names");
    // The order travels as an int because the column is declared int, and the test casts it back
    // to FieldOrder.
    QTest::newRow("standard") << int(ApiService::FieldOrder::Standard)
                              << QStringList{"action", "e", "p", "r", "format", "sc", "a"};
    // FormatFirst swaps only format and r; every other field keeps its place.
    QTest::newRow("format first") << int(ApiService::FieldOrder::FormatFirst)
                                  << QStringList{"action", "e", "p", "format", "r", "sc", "a"};
  }
  void signedFieldOrder() {
    QFETCH(int, order);
    QFETCH(QStringList, names);
    FakeClock clock;
    const DeploymentSettings settings = settingsFor(QUrl("https://billing.example.test"));
    const ApiService api(settings, clock);
    const FormFields fields =
        api.signedFields("getservices", "user@example.com", "pw", ApiService::FieldOrder(order));
    QStringList got;
    QMap<QString, QString> values;
    for (const FormField& f : fields) {
      got << f.name;
      values[f.name] = f.value;
    }
    QCOMPARE(got, names);
    QCOMPARE(values["action"], "getservices");
    QCOMPARE(values["e"], "user@example.com");
    QCOMPARE(values["p"], "pw");
    QCOMPARE(values["r"], "1234567");
    QCOMPARE(values["format"], "JSON");
    // The e-mail matches the plain row of signatureVectors, so the same signature is expected
    // whatever the action or order.
    QCOMPARE(values["sc"], "91dd19b4d9bcb56ef49bbee87fbbe887");
    QCOMPARE(values["a"], "AbCdEf123456");
    // The secret signs the request but never travels.
    for (const FormField& f : fields) QVERIFY(!f.value.contains(settings.signingSecret));
  }

  // ---- the request on the wire

  void requestOnTheWire() {
    Fixture f;
    f.server.enqueue(ScriptedReply::respond(200, R"({"result":"success","userid":7})"));
    // A non-ASCII password checks that the encoder carries it.
    FormFields fields =
        f.api.signedFields("getservices", "user@example.com", QString::fromUtf8("p\u00e4ss"));
    // An empty field appended after signing must still be sent.
    fields << FormField{"u", ""};
    const Json reply = f.post(fields);
    QVERIFY(reply == Json::parse(R"({"result":"success","userid":7})"));

    QCOMPARE(f.server.requests().size(), 1);
    const RecordedRequest& request = f.server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/clients/includes/vpnapi/api2.php"));

    // Our two headers, in lower case, each exactly once.
    QList<QByteArray> names;
    for (const auto& header : request.headers) names << header.first;
    QVERIFY2(names.contains("content-type"), names.join(' ').constData());
    QVERIFY2(names.contains("content-length"), names.join(' ').constData());
    QCOMPARE(request.headerValues("content-type").size(), 1);
    QCOMPARE(request.headerValues("content-length").size(), 1);
    // content-length must equal the body's byte count exactly.
    QCOMPARE(request.header("content-length"), QByteArray::number(request.body.size()));

    const QByteArray boundary = boundaryOf(request);
    QVERIFY(!boundary.isEmpty());
    // RFC 2046 caps a multipart boundary at 70 characters.
    QVERIFY(boundary.size() <= 70);
    // The body must match the library's own encoding with the announced boundary, byte for byte.
    QCOMPARE(request.body, multipart::encode(fields, boundary));
  }

  void boundaryIsDrawnPerRequest() {
    Fixture f;
    f.post(loginFields);
    f.post(loginFields);
    QCOMPARE(f.server.requests().size(), 2);
    // Both requests carry identical fields, so different boundaries show that a new one is drawn
    // for each request.
    QVERIFY(boundaryOf(f.server.requests()[0]) != boundaryOf(f.server.requests()[1]));
  }

  void noConnectionIsReused() {
    // The server offers keep-alive, yet the second request must arrive on a second connection.
    Fixture f(/*keepAlive=*/true);
    // With no scripted reply queued, each post yields an empty JSON object.
    QVERIFY(f.post(loginFields) == Json::object());
    QVERIFY(f.post(loginFields) == Json::object());
    QCOMPARE(f.server.requests().size(), 2);
    QCOMPARE(f.server.connectionCount(), 2);
    // Connections are numbered from 1, so the second request arriving on connection 2 rules out
    // reuse.
    QCOMPARE(f.server.requests()[1].connection, 2);
  }

  void concurrentRepliesReachTheirCallers() {
    Fixture f;
    // The handler answers by request content rather than by order, so the test passes whichever
    // request the client sends first.
    f.server.setHandler([](const RecordedRequest& request) {
      const QByteArray action = request.body.contains("getvpndetails") ? "vpn" : "services";
      return ScriptedReply::respond(200, "{\"result\":\"success\",\"for\":\"" + action + "\"}");
    });
    std::optional<Json> services, vpn;
    postInto(&f.api, f.api.signedFields("getservices", "a@b.c", "pw"), &services);
    postInto(&f.api, f.api.signedFields("getvpndetails", "a@b.c", "pw"), &vpn);
    // Both posts are in flight together; each must receive the reply made for its own action.
    QTRY_VERIFY_WITH_TIMEOUT(services && vpn, kNetworkWaitMs);
    QCOMPARE(member(*services, "for"), "services");
    QCOMPARE(member(*vpn, "for"), "vpn");
  }

  // ---- reply rules

  void replyRules_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");  // exact, or a prefix when it ends in ": "
    // Any status other than 200 is an error even with a valid success body, as the 201 row shows.
    QTest::newRow("500 JSON") << 500 << QByteArray(R"({"result":"success"})")
                              << "Server error: 500";
    QTest::newRow("500 empty") << 500 << QByteArray() << "Server error: 500";
    QTest::newRow("201 created") << 201 << QByteArray(R"({"result":"success"})")
                                 << "Server error: 201";
    QTest::newRow("404 HTML") << 404 << QByteArray("<html>gone</html>") << "Server error: 404";
    // Only a JSON object is accepted; arrays, bare strings and numbers are rejected.
    QTest::newRow("200 array") << 200 << QByteArray(R"([{"result":"success"}])")
                               << "Connection failed: ";
    QTest::newRow("200 bare text") << 200 << QByteArray(R"("success")") << "Connection failed: ";
    QTest::newRow("200 number") << 200 << QByteArray("42") << "Connection failed: ";
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>oops</html>")
                                  << "Connection failed: ";
    QTest::newRow("200 empty") << 200 << QByteArray() << "Connection failed: ";
    // Trailing text after a complete object makes the whole parse fail.
    QTest::newRow("200 object and trailing junk")
        << 200 << QByteArray(R"({"result":"success"} x)") << "Connection failed: ";
    // An invalid UTF-8 body outranks the status: a 500 with such a body is reported as a
    // connection failure, not a server error.
    QTest::newRow("500 invalid UTF-8")
        << 500 << QByteArray("\xff\xfe oops") << "Connection failed: ";
    QTest::newRow("200 invalid UTF-8 in a string")
        << 200 << QByteArray("{\"result\":\"\xc3\x28\"}") << "Connection failed: ";
    // A multi-byte sequence cut off at the very end also fails decoding.
    QTest::newRow("200 UTF-8 cut short at the end")
        << 200 << QByteArray("{\"result\":\"success\"}\xc3") << "Connection failed: ";
  }
  void replyRules() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    Fixture f;
    f.server.enqueue(ScriptedReply::respond(status, body));
    const Json reply = f.post(loginFields);
    QCOMPARE(member(reply, "result"), "error");
    const QString got = messageOf(reply);
    // Failure messages carry detail after the prefix; the detail must be non-empty and on one
    // line.
    if (message.endsWith(QLatin1String(": "))) {
      QVERIFY2(got.startsWith(message) && got.size() > message.size(), qPrintable(got));
      QVERIFY2(!got.contains(QLatin1Char('\n')), qPrintable(got));
    } else {
      QCOMPARE(got, message);
    }
    // The error record holds exactly two members, result and message.
    QCOMPARE(int(reply.size()), 2);
  }

  void successKeepsMemberOrder() {
    Fixture f;
    // The keys are out of alphabetical order and the body includes a nested null and non-ASCII
    // bytes. Dumping the reply must reproduce the body byte for byte, so the parsed value keeps
    // member order and the raw UTF-8.
    const QByteArray body =
        "{\"zeta\":1,\"result\":\"success\",\"alpha\":{\"b\":[1,\"\xc3\xa9\"],\"a\":null}}";
    f.server.enqueue(ScriptedReply::respond(200, body));
    const Json reply = f.post(loginFields);
    QCOMPARE(QByteArray::fromStdString(reply.dump()), body);
  }

  void connectionFailures_data() {
    QTest::addColumn<ScriptedReply>("reply");
    QTest::newRow("dropped before replying") << ScriptedReply::drop();
    // The second row breaks off in the middle of a JSON body.
    QTest::newRow("dropped inside the body")
        << ScriptedReply::truncate(R"({"result":"success","data":[)");
  }
  void connectionFailures() {
    QFETCH(ScriptedReply, reply);
    Fixture f;
    // Qt sends a request once more when the connection closed before any reply, so the
    // server has to fail every attempt.
    f.server.setFallback(reply);
    const QString message = messageOf(f.post(loginFields));
    QVERIFY2(message.startsWith(QLatin1String("Connection failed: ")) &&
                 message.size() > int(strlen("Connection failed: ")),
             qPrintable(message));
  }

  void unreachableHost() {
    // A port that was free a moment ago: nothing listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    // Closing the probe leaves the port with nothing listening, so the client meets a closed port.
    probe.close();
    FakeClock clock;
    const DeploymentSettings settings =
        settingsFor(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    const ApiService api(settings, clock);
    std::optional<Json> reply;
    postInto(&api, loginFields, &reply);
    QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), kNetworkWaitMs);
    const QString message = messageOf(*reply);
    QVERIFY2(message.startsWith(QLatin1String("Connection failed: ")), qPrintable(message));
    QCOMPARE(member(*reply, "result"), "error");
  }

  void silentServerTimesOut() {
    Fixture f;
    f.server.enqueue(ScriptedReply::hang());
    std::optional<Json> reply;
    postInto(&f.api, loginFields, &reply);
    // Waits until the request has reached the server before moving the fake clock.
    QTRY_COMPARE_WITH_TIMEOUT(f.server.requests().size(), 1, kNetworkWaitMs);

    // The timeout runs on the fake clock: one millisecond short of kTimeoutMs must leave the
    // request pending, and processEvents lets any due timer fire.
    f.clock.advance(ApiService::kTimeoutMs - 1);
    QCoreApplication::processEvents();
    QVERIFY(!reply.has_value());

    // The last millisecond makes the timer due, and the error must name the timeout.
    f.clock.advance(1);
    QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), kNetworkWaitMs);
    const QString message = messageOf(*reply);
    QVERIFY2(message.startsWith(QLatin1String("Connection failed: ")), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("timed out")), qPrintable(message));
  }

  void answeredRequestLeavesNoTimer() {
    Fixture f;
    f.post(loginFields);
    // A reply must cancel the timeout, leaving no timer pending on the fake clock.
    QCOMPARE(f.clock.pendingTimers(), 0);
  }

  void followsARedirect() {
    Fixture f;
    // A 307 keeps the method and body, so the second request must repeat the first body on the new
    // path.
    f.server.enqueue(ScriptedReply::redirect("/moved/api2.php", 307));
    f.server.enqueue(ScriptedReply::respond(200, R"({"result":"success"})"));
    const Json reply = f.post(loginFields);
    QCOMPARE(member(reply, "result"), "success");
    QCOMPARE(f.server.requests().size(), 2);
    QCOMPARE(f.server.requests()[1].path, QByteArray("/moved/api2.php"));
    QCOMPARE(f.server.requests()[1].body, f.server.requests()[0].body);
  }

  void redirectLimit_data() {
    QTest::addColumn<int>("redirects");
    QTest::addColumn<bool>("succeeds");
    // Five redirects are followed. On the sixth the request fails with six requests seen, and the
    // queued 200 is never fetched.
    QTest::newRow("five") << 5 << true;
    QTest::newRow("six") << 6 << false;
  }
  void redirectLimit() {
    QFETCH(int, redirects);
    QFETCH(bool, succeeds);
    Fixture f;
    for (int i = 0; i < redirects; ++i) {
      f.server.enqueue(ScriptedReply::redirect("/hop" + QByteArray::number(i)));
    }
    f.server.enqueue(ScriptedReply::respond(200, R"({"result":"success"})"));
    const Json reply = f.post(loginFields);
    if (succeeds) {
      QCOMPARE(member(reply, "result"), "success");
    } else {
      QVERIFY2(messageOf(reply).startsWith(QLatin1String("Connection failed: ")),
               qPrintable(messageOf(reply)));
      QCOMPARE(f.server.requests().size(), 6);
    }
  }

  void printsNothingAboutTheRequest() {
    // Replies and failures are the caller's to report; the password must never reach a log.
    static QStringList captured;
    captured.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { captured << text; });
    Fixture f;
    f.server.enqueue(ScriptedReply::respond(200, R"({"result":"success"})"));
    f.server.enqueue(ScriptedReply::respond(500, "x"));
    // The first reply succeeds, the second is a 500, and every later request is dropped.
    f.server.setFallback(ScriptedReply::drop());
    QStringList messages;
    // The three posts cover success, a server error and a connection failure.
    for (int i = 0; i < 3; ++i) messages << messageOf(f.post(loginFields));
    // The previous handler is restored before any QVERIFY can return early from the test.
    qInstallMessageHandler(previous);
    for (const QString& line : captured) QVERIFY2(!line.contains("s3cret-Pa55"), qPrintable(line));
    QCOMPARE(messages.at(1), "Server error: 500");
    QVERIFY(messages.at(2).startsWith(QLatin1String("Connection failed: ")));
  }

  // ---- getServerList

  void serverListKeepsOrder() {
    Fixture f;
    // Countries and the servers within Zeland are out of alphabetical order, so any sorting would
    // show in the comparisons.
    const Json reply =
        Json::parse(R"({"result":"success","data":{"Servers":{)"
                    R"("Zeland":[{"Name":"z2","IP":"10.0.0.2"},{"Name":"z1","IP":"10.0.0.1"}],)"
                    R"("Austria":[{"Name":"a1","IP":"10.1.0.1"}],"Mexico":[]}}})");
    const Result<ServerMap> servers = f.servers(reply);
    QVERIFY2(servers.ok(), qPrintable(servers.error()));
    // The map equals the reply's Servers member, the empty Mexico list included.
    QVERIFY(*servers == reply["data"]["Servers"]);
    QStringList countries;
    for (const auto& [country, list] : servers->items())
      countries << QString::fromStdString(country);
    QCOMPARE(countries, (QStringList{"Zeland", "Austria", "Mexico"}));
    QVERIFY((*servers)["Zeland"][0]["Name"] == "z2");
  }

  void serverListEmpty_data() {
    QTest::addColumn<QByteArray>("reply");
    // Every row here gives a successful empty map rather than an error. result must be exactly
    // lower-case success, and a missing, null, empty or non-object Servers counts as no servers.
    QTest::newRow("result error") << QByteArray(
        R"({"result":"error","data":{"Servers":{"X":[{}]}}})");
    QTest::newRow("result missing") << QByteArray(R"({"data":{"Servers":{"X":[{}]}}})");
    QTest::newRow("result Success in other case")
        << QByteArray(R"({"result":"Success","data":{"Servers":{"X":[{}]}}})");
    QTest::newRow("no data") << QByteArray(R"({"result":"success"})");
    QTest::newRow("data null") << QByteArray(R"({"result":"success","data":null})");
    QTest::newRow("no Servers") << QByteArray(R"({"result":"success","data":{}})");
    QTest::newRow("Servers null") << QByteArray(R"({"result":"success","data":{"Servers":null}})");
    QTest::newRow("Servers empty object")
        << QByteArray(R"({"result":"success","data":{"Servers":{}}})");
    QTest::newRow("Servers array")
        << QByteArray(R"({"result":"success","data":{"Servers":[{"Name":"x"}]}})");
    QTest::newRow("Servers text") << QByteArray(R"({"result":"success","data":{"Servers":"x"}})");
  }
  void serverListEmpty() {
    QFETCH(QByteArray, reply);
    Fixture f;
    const Result<ServerMap> servers = f.servers(Json::parse(reply));
    QVERIFY2(servers.ok(), qPrintable(servers.error()));
    QVERIFY(servers->is_object());
    QVERIFY(servers->empty());
  }

  void serverListEmptyWhenTheRequestFails() {
    Fixture f;
    // A failed request also gives a successful empty map, not an error.
    f.server.enqueue(ScriptedReply::respond(500, "{}"));
    std::optional<Result<ServerMap>> result;
    serversInto(&f.api, loginFields, &result);
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kNetworkWaitMs);
    QVERIFY(result->ok());
    QVERIFY((*result)->empty());
  }

  void serverListErrors_data() {
    QTest::addColumn<QByteArray>("reply");
    // Unlike a missing or null data member, a data member that is not an object is an error. So is
    // any country whose value is not an array of objects.
    QTest::newRow("data array") << QByteArray(R"({"result":"success","data":[]})");
    QTest::newRow("data text") << QByteArray(R"({"result":"success","data":"none"})");
    QTest::newRow("country not an array")
        << QByteArray(R"({"result":"success","data":{"Servers":{"A":[{}],"B":{"Name":"b"}}}})");
    QTest::newRow("country holds a non-object")
        << QByteArray(R"({"result":"success","data":{"Servers":{"A":[{"Name":"a"},"b"]}}})");
    QTest::newRow("country null") << QByteArray(
        R"({"result":"success","data":{"Servers":{"A":null}}})");
  }
  void serverListErrors() {
    QFETCH(QByteArray, reply);
    Fixture f;
    const Result<ServerMap> servers = f.servers(Json::parse(reply));
    QVERIFY(!servers.ok());
    QVERIFY(!servers.error().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestApiService)
#include "test_api_service.moc"
