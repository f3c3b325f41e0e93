// The billing API client against the real billing-sim: every request the client builds must
// pass the sim's own multipart parser and signature check, and each failure the sim can play
// must come back as the reply record the screens expect.

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/api_service.h"
#include "platform/qt_clock.h"
#include "support/billing_sim_process.h"

#ifndef ORV_BILLING_SIM_PATH
#error "tests/CMakeLists.txt passes the billing-sim binary as ORV_BILLING_SIM_PATH"
#endif

using namespace orv;
using namespace orv::test;

namespace {

// Sim assets are read from the source tree: demo-data.json supplies the signing settings and
// expected server lists, and make-certs.sh builds the TLS certificates.
const QString kSimDir = QStringLiteral(ORV_SOURCE_DIR "/tools/billing-sim");
constexpr int kWaitMs = 20000;  // bounds a broken run only
// The sim's demo account: signing in with these credentials must yield user id 1042, and the
// password is the text the sim log must never show.
constexpr char kDemoEmail[] = "demo@orvalis.test";
constexpr char kDemoPassword[] = "Demo-Pass-2024";

// The caller drops the returned task and polls *out through the event loop, so out must outlive
// the reply.
QCoro::Task<> postInto(const ApiService* api, FormFields fields, std::optional<Json>* out) {
  *out = co_await api->post(std::move(fields));
}

// Same pattern as postInto, but through getServerList, whose Result carries error text that the
// test can print on failure.
QCoro::Task<> serversInto(const ApiService* api, FormFields fields,
                          std::optional<Result<ServerMap>>* out) {
  *out = co_await api->getServerList(std::move(fields));
}

// A missing member comes back as an empty string, so a lookup on an absent "message" fails a later
// comparison rather than throwing.
QString member(const Json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() ? renderAsText(*it) : QString();
}

// An unopenable file gives a null Json, and bad JSON gives a discarded value because exceptions
// are off; callers catch both by checking is_object or the members they need.
Json readJsonFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Json();
  return Json::parse(file.readAll().toStdString(), nullptr, false);
}


}  // namespace

// One sim process over HTTP serves every test; api_ is built once from the sim's address and the
// demo signing settings.
class TestApiBillingSim : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  BillingSimProcess sim_{QStringLiteral(ORV_BILLING_SIM_PATH)};
  QtClock clock_;
  DeploymentSettings settings_;
  // Built only in initTestCase, because the base address is known only once the sim has started.
  std::unique_ptr<ApiService> api_;

  // Waits up to kWaitMs for the coroutine to fill the reply; a timeout gives an empty Json, whose
  // members then compare as empty strings.
  Json post(const ApiService& api, const FormFields& fields) {
    std::optional<Json> reply;
    postInto(&api, fields, &reply);
    if (!QTest::qWaitFor([&] { return reply.has_value(); }, kWaitMs)) return Json();
    return *reply;
  }
  Json post(const FormFields& fields) { return post(*api_, fields); }

  // The signed sign-in fields; other actions pass their own action name and append their own
  // fields after the signed ones.
  FormFields login(const QString& email, const QString& password,
                   const QString& action = QStringLiteral("ValidateLogin")) const {
    return api_->signedFields(action, email, password);
  }

  // What the sim parsed must be what the client meant to send, field by field, with the two
  // extra part headers exactly where the value is empty or beyond ASCII.
  void checkParsedAsSent(const FormFields& sent) {
    // The sim's record of the most recent request it parsed, so it must be called right after the
    // post being checked.
    const Json logged = sim_.lastRequest();
    QVERIFY2(logged.contains("fields"), logged.dump().c_str());
    const Json& fields = logged["fields"];
    // Counting first catches a lost or extra part before the in-order, index-by-index comparison
    // below.
    QCOMPARE(int(fields.size()), int(sent.size()));
    for (int i = 0; i < sent.size(); ++i) {
      const Json& got = fields[size_t(i)];
      // The sim undoes the %22 and %0D%0A escapes, as a browser-facing server does.
      QCOMPARE(member(got, "name"), sent[i].name);
      // The sim masks the "p" value as "***" in what it records, so the password itself cannot be
      // compared here.
      QCOMPARE(member(got, "value"), sent[i].name == "p" ? QStringLiteral("***") : sent[i].value);
      const Json& headers = got["headers"];
      // For example, an empty "u" value or a non-ASCII e-mail must carry both headers, while plain
      // ASCII values must carry none.
      if (multipart::needsPartHeaders(sent[i].value)) {
        QCOMPARE(member(headers, "content-type"), "text/plain; charset=utf-8");
        QCOMPARE(member(headers, "content-transfer-encoding"), "binary");
      } else {
        QVERIFY2(headers.empty(), headers.dump().c_str());
      }
    }
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY2(QFile::exists(ORV_BILLING_SIM_PATH), ORV_BILLING_SIM_PATH);
    // Started once for the whole run; logMasksThePassword later reads the log written to the
    // temporary directory.
    QVERIFY2(sim_.start({"--data", billingSimDataFile(), "--http", "--log", dir_.filePath("sim.log")}),
             sim_.errors().constData());

    const Json data = readJsonFile(kSimDir + "/demo-data.json");
    QVERIFY(data.is_object());
    settings_.billingBaseAddress = sim_.base;
    // These must match what the sim checks; otherwise every signed request ends in "Invalid
    // signature".
    settings_.resellerId = renderAsText(data["reseller_id"]);
    settings_.accessKey = renderAsText(data["access_key"]);
    settings_.signingSecret = renderAsText(data["signing_secret"]);
    settings_.flagServiceAddress = sim_.base;
    api_ = std::make_unique<ApiService>(settings_, clock_);
  }

  // QtTest runs this after every test function and every data row, so a fault armed in one
  // simFaults row does not carry over to the next.
  void cleanup() { sim_.control("POST", "/__control/reset"); }

  void signInRoundTrip() {
    const FormFields fields = login(kDemoEmail, kDemoPassword);
    const Json reply = post(fields);
    QCOMPARE(member(reply, "result"), "success");
    // 1042 is the demo account's id, the same one sent as "u" in eachActionRoundTrip.
    QCOMPARE(member(reply, "userid"), "1042");
    checkParsedAsSent(fields);
  }

  void eachActionRoundTrip() {
    FormFields services = login(kDemoEmail, kDemoPassword, "getservices");
    services << FormField{"u", "1042"};
    const Json list = post(services);
    QCOMPARE(member(list, "result"), "success");
    QVERIFY(list["data"].is_array());
    QStringList pids;
    for (const Json& service : list["data"]) pids << renderAsText(service["pid"]);
    // The expected pids are listed in order, so the services must come back in the sim's order as
    // well.
    QCOMPARE(pids, (QStringList{"101", "202", "303", "404"}));
    checkParsedAsSent(services);

    FormFields details = login(kDemoEmail, kDemoPassword, "getvpndetails");
    details << FormField{"u", "1042"};
    const Json vpn = post(details);
    QCOMPARE(member(vpn, "result"), "success");
    QCOMPARE(member(vpn["data"], "id"), "5501");
    checkParsedAsSent(details);

    FormFields servers = login(kDemoEmail, kDemoPassword, "getserversbygroup");
    servers << FormField{"pid", "101"};
    std::optional<Result<ServerMap>> map;
    // The server list goes through its own call, which turns the reply into a ServerMap rather
    // than a raw record.
    serversInto(api_.get(), servers, &map);
    QTRY_VERIFY_WITH_TIMEOUT(map.has_value(), kWaitMs);
    QVERIFY2(map->ok(), qPrintable(map->error()));
    const Json expected =
        readJsonFile(kSimDir + "/demo-data.json")["accounts"][0]["servers"]["101"];
    QStringList got, want;
    for (const auto& [country, list] : (*map)->items()) got << QString::fromStdString(country);
    for (const auto& [country, list] : expected.items()) want << QString::fromStdString(country);
    // At least two countries are needed, so the comparison below checks key order and not just a
    // single key.
    QVERIFY(got.size() > 1);
    QCOMPARE(got, want);
    checkParsedAsSent(servers);
  }

  void unusualRequestsPassTheParser_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("extraName");
    // Non-ASCII e-mail and password values must both get the extra part headers and still sign
    // correctly.
    QTest::newRow("UTF-8 e-mail and password")
        << QString::fromUtf8("jos\u00e9@orvalis.test") << QString::fromUtf8("P\u00e4ssw\u00f6rd-3")
        << int(ApiService::FieldOrder::Standard) << QString();
    // Moves the format field ahead of r; the signature must still match in this field order.
    QTest::newRow("format ahead of r")
        << kDemoEmail << kDemoPassword << int(ApiService::FieldOrder::FormatFirst) << QString();
    // "u" switches the action to getservices and sends an empty value, which must carry the part
    // headers.
    QTest::newRow("empty own field")
        << kDemoEmail << kDemoPassword << int(ApiService::FieldOrder::Standard) << "u";
    // The quote and CRLF in the name must be escaped in the part header, and the sim must recover
    // the name exactly.
    QTest::newRow("name that needs escaping")
        << kDemoEmail << kDemoPassword << int(ApiService::FieldOrder::Standard)
        << "odd \"name\"\r\nline";
  }
  void unusualRequestsPassTheParser() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, order);
    QFETCH(QString, extraName);
    FormFields fields = api_->signedFields(extraName == "u" ? "getservices" : "ValidateLogin",
                                           email, password, ApiService::FieldOrder(order));
    // The empty extra field is appended after signing.
    if (!extraName.isEmpty()) fields << FormField{extraName, ""};
    const Json reply = post(fields);
    // Only a body the sim parsed gets past "Malformed": refusals on content are fine here.
    QVERIFY2(!member(reply, "message").startsWith("Malformed"), reply.dump().c_str());
    // Every row, including the odd name, must pass the signature check as sent.
    QVERIFY2(member(reply, "message") != "Invalid signature", reply.dump().c_str());
    // An empty "u" may be refused on its content, so success is required only for the other rows.
    if (extraName != "u") QCOMPARE(member(reply, "result"), "success");
    checkParsedAsSent(fields);
  }

  // Refusals must arrive as result/message records the screens can show, not as transport
  // failures.
  void refusalsAreReplies() {
    QCOMPARE(member(post(login(kDemoEmail, "wrong-password")), "message"),
             "Invalid email or password");
    DeploymentSettings otherSecret = settings_;
    // Only the secret differs, so this refusal comes from the signature check alone.
    otherSecret.signingSecret = QStringLiteral("Not-The-Secret");
    const ApiService stranger(otherSecret, clock_);
    const Json reply =
        post(stranger, stranger.signedFields("ValidateLogin", kDemoEmail, kDemoPassword));
    QCOMPARE(member(reply, "result"), "error");
    QCOMPARE(member(reply, "message"), "Invalid signature");
  }

  void simFaults_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("message");  // a prefix when it ends in ": "
    // Any non-success status, including 201, is expected as an exact "Server error: <status>"
    // message.
    QTest::newRow("status 500") << QByteArray(R"({"kind":"status","status":500})")
                                << "Server error: 500";
    QTest::newRow("status 201") << QByteArray(R"({"kind":"status","status":201})")
                                << "Server error: 201";
    QTest::newRow("not JSON") << QByteArray(R"({"kind":"not-json"})") << "Connection failed: ";
    QTest::newRow("JSON array") << QByteArray(R"({"kind":"json-array"})") << "Connection failed: ";
    QTest::newRow("bad UTF-8") << QByteArray(R"({"kind":"bad-utf8"})") << "Connection failed: ";
    // An unreadable body must win over the 500: the message starts "Connection failed: ", not
    // "Server error".
    QTest::newRow("bad UTF-8 on 500")
        << QByteArray(R"({"kind":"bad-utf8","status":500})") << "Connection failed: ";
    QTest::newRow("dropped") << QByteArray(R"({"kind":"drop"})") << "Connection failed: ";
  }
  void simFaults() {
    QFETCH(QByteArray, fault);
    QFETCH(QString, message);
    // Arms one fault in the sim for the next request; the sim must confirm with result "success"
    // first.
    const Json armed = sim_.control("POST", "/__control/fault", Json::parse(fault.toStdString()));
    QCOMPARE(member(armed, "result"), "success");
    const Json reply = post(login(kDemoEmail, kDemoPassword));
    QCOMPARE(member(reply, "result"), "error");
    const QString got = member(reply, "message");
    if (message.endsWith(": ")) {
      // For example, with "Connection failed: " the message must be longer than that prefix, so an
      // empty detail fails.
      QVERIFY2(got.startsWith(message) && got.size() > message.size(), qPrintable(got));
    } else {
      QCOMPARE(got, message);
    }
  }

  void logMasksThePassword() {
    post(login(kDemoEmail, kDemoPassword));
    QFile log(dir_.filePath("sim.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(!text.isEmpty());
    QVERIFY2(!text.contains(kDemoPassword), text.constData());
    // unusualRequestsPassTheParser, declared earlier, sent this UTF-8 password, so it must not
    // appear in the log either.
    QVERIFY2(!text.contains(QString::fromUtf8("P\u00e4ssw\u00f6rd-3").toUtf8()), text.constData());
    QByteArray signIn;
    // The last matching line is kept, which is the sign-in made just above.
    for (const QByteArray& line : text.split('\n')) {
      if (line.startsWith("REQUEST action=\"ValidateLogin\" e=\"demo@orvalis.test\""))
        signIn = line;
    }
    // The surrounding quotes and spaces require the mask to stand as a whole value between other
    // fields.
    QVERIFY2(signIn.contains(" p=\"***\" "), signIn.constData());
    qInfo("billing-sim logged: %s", signIn.constData());
  }

  void httpsWithTheDeploymentCa() {
    QTemporaryDir certs;
    // The script must exit 0, having written ca.crt, server.crt and server.key into the temporary
    // directory.
    QCOMPARE(QProcess::execute("sh", {kSimDir + "/make-certs.sh", certs.path()}), 0);
    // A second sim process serving HTTPS, with its own log so the shared sim.log is left alone.
    BillingSimProcess tlsSim{QStringLiteral(ORV_BILLING_SIM_PATH)};
    QVERIFY2(tlsSim.start({"--data", billingSimDataFile(), "--cert", certs.filePath("server.crt"), "--key",
                           certs.filePath("server.key"), "--log", dir_.filePath("tls.log")}),
             tlsSim.errors().constData());
    // The https scheme confirms that the sim took up the certificate and key.
    QCOMPARE(tlsSim.base.scheme(), "https");

    DeploymentSettings trusting = settings_;
    trusting.billingBaseAddress = tlsSim.base;
    // The private CA is added for this client only; the shared api_ is not changed.
    trusting.caCertificates = certs.filePath("ca.crt");
    const ApiService trusted(trusting, clock_);
    QCOMPARE(member(post(trusted, trusted.signedFields("ValidateLogin", kDemoEmail, kDemoPassword)),
                    "result"),
             "success");

    // Without the private CA the same server is a stranger, and the handshake must fail.
    DeploymentSettings plain = trusting;
    // With the CA path cleared, only the default roots remain, and they do not cover the private
    // CA.
    plain.caCertificates.clear();
    const ApiService untrusted(plain, clock_);
    const Json reply =
        post(untrusted, untrusted.signedFields("ValidateLogin", kDemoEmail, kDemoPassword));
    const QString message = member(reply, "message");
    qInfo("untrusted server: %s", qPrintable(message));
    QVERIFY2(message.startsWith("Connection failed: "), qPrintable(message));
    // The wording comes from the network stack, so either word is accepted.
    QVERIFY2(message.contains("SSL", Qt::CaseInsensitive) ||
                 message.contains("certificate", Qt::CaseInsensitive),
             qPrintable(message));
  }
};

// No windows are needed, so a core-only application drives the event loop.
QTEST_GUILESS_MAIN(TestApiBillingSim)
#include "test_api_billing_sim.moc"
