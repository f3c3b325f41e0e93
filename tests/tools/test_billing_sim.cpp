// Drives the real billing-sim binary over loopback: the signature rule, each action on the demo
// data, the strict multipart parser, every fault switch, generated lists and HTTPS.

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#ifndef ORV_BILLING_SIM_PATH
#error "tests/CMakeLists.txt passes the billing-sim binary as ORV_BILLING_SIM_PATH"
#endif

using Json = nlohmann::ordered_json;
using Fields = QList<QPair<QByteArray, QByteArray>>;

namespace {

// ORV_SOURCE_DIR is pasted in at compile time, so the demo data and scripts are read from the
// source tree, not from the build folder.
const QString kSimDir = QStringLiteral(ORV_SOURCE_DIR "/tools/billing-sim");
const QString kDataFile = kSimDir + "/demo-data.json";
// Every API action is posted to this one path; only the control and flag requests use other paths.
constexpr char kApiPath[] = "/clients/includes/vpnapi/api2.php";

// The running binary; stopped when the object goes.
class Sim {
 public:
  Sim() = default;
  Sim(const Sim&) = delete;
  // The sim is killed outright rather than asked to stop, and the wait keeps the process from
  // outliving the object.
  ~Sim() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Starts the sim and waits for its LISTENING line; false when it exits first.
  bool start(const QStringList& extra, bool withData = true) {
    // badDataFileIsRefused passes withData false and supplies its own --data, so only one data
    // file reaches the sim.
    QStringList args = extra;
    if (withData) args << "--data" << kDataFile;
    // Without --cert the sim is told to serve plain HTTP; a --cert in extra drops the flag, so
    // that run serves HTTPS.
    if (!args.contains("--cert")) args << "--http";
    process_.start(QStringLiteral(ORV_BILLING_SIM_PATH), args);
    if (!process_.waitForStarted(5000)) return false;
    while (true) {
      while (process_.canReadLine()) {
        const QByteArray line = process_.readLine();
        output_ += line;
        if (line.startsWith("LISTENING ")) {
          base = QString::fromUtf8(line.mid(10).trimmed());
          return true;
        }
      }
      // The sim exited, or said nothing for 10 seconds: the rest of its output is kept for the
      // failure message and start reports false.
      if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(10000)) {
        output_ += process_.readAll();
        return false;
      }
    }
  }

  QByteArray output() {
    // Lines read during start are kept in output_, so the returned text runs from the first line
    // the sim printed.
    output_ += process_.readAllStandardOutput();
    return output_;
  }
  // Returns only what the sim has written to standard error since the last read; the bytes are
  // consumed.
  QByteArray errors() { return process_.readAllStandardError(); }
  int exitCode() {
    // Waits up to 5 seconds for the process to end, so a sim that exits on its own reports its
    // real code.
    process_.waitForFinished(5000);
    return process_.exitCode();
  }

  // The address from the LISTENING line, without a trailing slash; paths such as kApiPath are
  // appended to it.
  QString base;

 private:
  QProcess process_;
  QByteArray output_;
};

struct Reply {
  int status = 0;
  QByteArray body;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  qint64 elapsedMs = 0;

  // A body that is not JSON gives a discarded value, which fails every comparison.
  Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
};

// Strings without quotes, everything else as JSON text: one way to compare any member.
QString text(const Json& value) {
  // A string "1042" and a number 1042 both give "1042", so a test compares ids however the sim
  // typed them; an empty object gives "{}".
  return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

Reply send(QNetworkAccessManager& nam, QNetworkRequest request, const QByteArray& method,
           const QByteArray& body = {}) {
  // Forces HTTP/1.1 for every request this helper sends.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  QElapsedTimer timer;
  timer.start();
  // The reply belongs to the unique_ptr and is deleted when send returns, after its data has been
  // copied into out.
  std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, method, body));
  QSignalSpy finished(reply.get(), &QNetworkReply::finished);
  // The spy exists before the check, so a reply that finishes in between is still caught; after 20
  // seconds the test goes on with whatever the reply holds.
  if (!reply->isFinished() && !finished.wait(20000)) qWarning("request timed out");
  Reply out;
  // Status 0 means no HTTP response arrived at all, as when the sim drops the connection.
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = reply->readAll();
  out.error = reply->error();
  out.elapsedMs = timer.elapsed();
  return out;
}

Json readDemoData() {
  QFile file(kDataFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // A missing file gives a null value, which initTestCase refuses; a file that is not JSON makes
  // parse throw.
  return Json::parse(file.readAll().toStdString());
}

// A form-data body the way the product writes it: lower-case headers, the two extra lines only
// for empty or non-ASCII values.
QByteArray formBody(const Fields& fields, const QByteArray& boundary) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    body += "--" + boundary + "\r\ncontent-disposition: form-data; name=\"" + name + "\"\r\n";
    // Where char is signed, any byte from 0x80 up is negative, so a UTF-8 value such as an
    // accented e-mail gets the two extra lines, and so does an empty value; "JSON" does not.
    const bool plain =
        !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return c > 0; });
    if (!plain) {
      body += "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary\r\n";
    }
    body += "\r\n" + value + "\r\n";
  }
  // The closing delimiter has the trailing "--" that ends the body.
  return body + "--" + boundary + "--\r\n";
}

}  // namespace

class TestBillingSim : public QObject {
  Q_OBJECT

 private:
  // The demo data as the sim loads it; credentials and expected records are read from here rather
  // than written into the tests.
  Json data_;
  QByteArray reseller_, accessKey_, secret_;
  Sim sim_;  // plain HTTP, demo data; faults reset before each test
  QNetworkAccessManager nam_;

  // MD5 in lower-case hex of the text email*secret-key-reseller-, with a trailing dash, so for
  // e-mail e, secret s, access key k and reseller r the hashed text is "e*s-k-r-".
  QByteArray signature(const QByteArray& email, const QByteArray& secret) const {
    return QCryptographicHash::hash(email + "*" + secret + "-" + accessKey_ + "-" + reseller_ + "-",
                                    QCryptographicHash::Md5)
        .toHex();
  }

  Fields signedFields(const QByteArray& action, const QByteArray& email, const QByteArray& password,
                      const Fields& own = {}) const {
    // The order is fixed: r at index 3 and format at 4, which
    // formatBeforeResellerIsAcceptedAndLoggedInOrder swaps; the action's own fields follow a.
    Fields fields = {{"action", action}, {"e", email},       {"p", password},
                     {"r", reseller_},   {"format", "JSON"}, {"sc", signature(email, secret_)},
                     {"a", accessKey_}};
    // Own fields are appended after the signed ones, so the logged order ends with them.
    return fields + own;
  }

  Fields demoFields(const QByteArray& action, const Fields& own = {}) const {
    return signedFields(action, "demo@orvalis.test", "Demo-Pass-2024", own);
  }

  Reply postBody(const QString& base, const QByteArray& contentType, const QByteArray& body) {
    QNetworkRequest request(QUrl(base + kApiPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return send(nam_, request, "POST", body);
  }

  Reply post(const Fields& fields, const QString& base = {}) {
    // A fixed boundary; formBody writes it without quotes, so it must not contain characters that
    // would need them.
    const QByteArray boundary = "orvTestBoundary-7f3a";
    return postBody(base.isEmpty() ? sim_.base : base, "multipart/form-data; boundary=" + boundary,
                    formBody(fields, boundary));
  }

  Reply control(const QString& path, const QByteArray& body = {}) {
    QNetworkRequest request(QUrl(sim_.base + "/__control/" + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // A null body makes a GET; init passes "" (empty but not null), which makes a POST with an
    // empty body.
    return send(nam_, request, body.isNull() ? "GET" : "POST", body);
  }

  // Takes the last entry of the sim's request log, which the tests read as the request they just
  // sent.
  Json lastLoggedRequest() { return control("requests").json().back(); }

 private slots:
  void initTestCase() {
    // The credentials come from the same file the sim loads, so the signatures the tests compute
    // match the sim's.
    data_ = readDemoData();
    QVERIFY(data_.is_object());
    reseller_ = QByteArray::fromStdString(data_["reseller_id"].get<std::string>());
    accessKey_ = QByteArray::fromStdString(data_["access_key"].get<std::string>());
    secret_ = QByteArray::fromStdString(data_["signing_secret"].get<std::string>());
    QVERIFY2(sim_.start({}), sim_.errors().constData());
    // The sim picked a free port itself; only the scheme and host are fixed.
    QVERIFY(sim_.base.startsWith("http://127.0.0.1:"));
  }

  // QtTest calls init before every test function and every data row, so a fault set by one row
  // never reaches the next.
  void init() { QCOMPARE(control("reset", "").status, 200); }

  void signature_data() {
    QTest::addColumn<QByteArray>("email");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("signedEmail");
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<QByteArray>("reseller");
    QTest::addColumn<QByteArray>("accessKey");
    QTest::addColumn<QString>("expected");  // "userid:<text>" or the error message

    const QByteArray demo = "demo@orvalis.test", pass = "Demo-Pass-2024";
    const QByteArray secret = secret_, r = reseller_, a = accessKey_;
    QTest::newRow("accepted") << demo << pass << demo << secret << r << a << "userid:1042";
    // The signature is computed over the UTF-8 bytes of the accented e-mail, the same bytes that
    // are sent as e.
    QTest::newRow("accented e-mail and password, UTF-8 signature")
        << QByteArray("jos\xc3\xa9@orvalis.test") << QByteArray("P\xc3\xa4ssw\xc3\xb6rd-3")
        << QByteArray("jos\xc3\xa9@orvalis.test") << secret << r << a << "userid:3001";
    QTest::newRow("signed with another secret")
        << demo << pass << demo << QByteArray("s1m~Demo#Key43") << r << a << "Invalid signature";
    QTest::newRow("signature of another e-mail")
        << demo << pass << QByteArray("lapsed@orvalis.test") << secret << r << a
        << "Invalid signature";
    // This row sends a reseller id other than the demo file's, so the sim cannot match it.
    QTest::newRow("unknown reseller")
        << demo << pass << demo << secret << QByteArray("1234567") << a << "Unknown reseller";
    QTest::newRow("unknown access key") << demo << pass << demo << secret << r
                                        << QByteArray("Dm0Ak7Qx29Lq") << "Invalid access key";
    // The same password in another letter case is refused, so passwords are compared exactly.
    QTest::newRow("wrong password") << demo << QByteArray("demo-pass-2024") << demo << secret << r
                                    << a << "Invalid email or password";
  }

  void signature() {
    QFETCH(QByteArray, email);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, signedEmail);
    QFETCH(QByteArray, secret);
    QFETCH(QByteArray, reseller);
    QFETCH(QByteArray, accessKey);
    QFETCH(QString, expected);

    // Signed over signedEmail, not email, so a row can send one e-mail with another's signature.
    const QByteArray sc = QCryptographicHash::hash(
                              signedEmail + "*" + secret + "-" + accessKey + "-" + reseller + "-",
                              QCryptographicHash::Md5)
                              .toHex();
    const Reply reply = post({{"action", "ValidateLogin"},
                              {"e", email},
                              {"p", password},
                              {"r", reseller},
                              {"format", "JSON"},
                              {"sc", sc},
                              {"a", accessKey}});
    QCOMPARE(reply.status, 200);
    const Json json = reply.json();
    if (expected.startsWith("userid:")) {
      QCOMPARE(text(json["result"]), "success");
      // mid(7) drops "userid:", so "userid:1042" expects the id "1042".
      QCOMPARE(text(json["userid"]), expected.mid(7));
    } else {
      // The whole error reply is compared as dumped text, so the member order, the message and the
      // absence of any other member all count.
      QCOMPARE(QString::fromStdString(json.dump()),
               QString::fromStdString(
                   Json({{"result", "error"}, {"message", expected.toStdString()}}).dump()));
    }
  }

  void getServicesKeepsRecordsAndOrder() {
    const Reply reply = post(demoFields("getservices", {{"u", "1042"}}));
    const Json json = reply.json();
    QCOMPARE(text(json["result"]), "success");
    // The reply is the data file's list, byte for byte in member and record order.
    QCOMPARE(QString::fromStdString(json["data"].dump()),
             QString::fromStdString(data_["accounts"][0]["services"].dump()));
    QStringList statuses;
    for (const Json& s : json["data"]) {
      // Each record's first member is pid, in the file's order.
      QCOMPARE(QString::fromStdString(s.begin().key()), "pid");
      statuses << QString::fromStdString(s["status"].get<std::string>());
    }
    // The data holds both "Active" and "active", and the reply keeps each spelling as it is.
    QVERIFY(statuses.contains("Active") && statuses.contains("active"));
    QVERIFY(statuses.contains("Cancelled"));
    // HTML entities in plan names are passed through as the raw bytes "&eacute;" and "&amp;", not
    // decoded.
    QVERIFY(reply.body.contains("Caf&eacute; Plan") && reply.body.contains("&amp;"));
  }

  void getVpnDetails() {
    const Json json = post(demoFields("getvpndetails", {{"u", "1042"}})).json();
    QCOMPARE(text(json["result"]), "success");
    QCOMPARE(text(json["data"]["id"]), "5501");
    QVERIFY(json["data"]["username"].is_string() && json["data"]["password"].is_string());
  }

  void getServersByGroup() {
    const Json json = post(demoFields("getserversbygroup", {{"pid", "101"}})).json();
    QCOMPARE(text(json["result"]), "success");
    const Json& servers = json["data"]["Servers"];
    QVERIFY(servers.size() >= 5);
    int count = 0, emptyFlags = 0, nullFlags = 0;
    for (const auto& [country, list] : servers.items()) {
      for (const Json& server : list) {
        ++count;
        QStringList keys;
        for (const auto& [key, value] : server.items()) keys << QString::fromStdString(key);
        // Each server has exactly these six members, in this order.
        QCOMPARE(keys, QStringList({"Name", "IP", "Flag", "ovpn", "hostname", "country"}));
        QCOMPARE(text(server["country"]), QString::fromStdString(country));
        QVERIFY(server["ovpn"].get<std::string>().find("remote 127.0.0.1 1194") !=
                std::string::npos);
        const Json& flag = server["Flag"];
        if (flag.is_null()) {
          ++nullFlags;
        } else if (flag == "") {
          ++emptyFlags;
        } else {
          // Flag addresses point back at this server, whatever port it got.
          QVERIFY(text(flag).startsWith(sim_.base + "/flags/"));
        }
      }
    }
    QVERIFY(count >= 10);
    // The demo list holds exactly one server with an empty Flag and one with a null Flag.
    QCOMPARE(emptyFlags, 1);
    QCOMPARE(nullFlags, 1);

    // The second active service has a list of its own; its pid is text in the data.
    const Json cafe = post(demoFields("getserversbygroup", {{"pid", "202"}})).json();
    // Service 202 has its own list: France is in it and Germany is not.
    QVERIFY(cafe["data"]["Servers"].contains("France"));
    QVERIFY(!cafe["data"]["Servers"].contains("Germany"));
  }

  void refusals_data() {
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("u of another account")
        << QByteArray("getservices") << QByteArray("u") << QByteArray("2077")
        << "User id does not belong to this account";
    QTest::newRow("empty u") << QByteArray("getvpndetails") << QByteArray("u") << QByteArray()
                             << "User id does not belong to this account";
    QTest::newRow("pid of another account") << QByteArray("getserversbygroup") << QByteArray("pid")
                                            << QByteArray("501") << "Service not found";
    QTest::newRow("missing own field")
        << QByteArray("getservices") << QByteArray("x") << QByteArray("1") << "missing field \"u\"";
    QTest::newRow("unknown action")
        << QByteArray("deleteaccount") << QByteArray("u") << QByteArray("1042") << "Unknown action";
  }

  void refusals() {
    QFETCH(QByteArray, action);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    QFETCH(QString, message);
    const Json json = post(demoFields(action, {{field, value}})).json();
    QCOMPARE(text(json["result"]), "error");
    QCOMPARE(text(json["message"]), message);
  }

  void formatBeforeResellerIsAcceptedAndLoggedInOrder() {
    Fields fields = demoFields("getservices", {{"u", "1042"}});
    // Indices 3 and 4 of signedFields are r and format.
    fields.swapItemsAt(3, 4);  // "format" ahead of "r", as the account screen sends it
    QCOMPARE(text(post(fields).json()["result"]), "success");
    QStringList names;
    const Json logged = lastLoggedRequest();
    for (const Json& f : logged["fields"]) {
      names << text(f["name"]);
    }
    // The log keeps fields in arrival order, with the own field u last.
    QCOMPARE(names, QStringList({"action", "e", "p", "format", "r", "sc", "a", "u"}));
  }

  void handWrittenBodyWithPartHeaders() {
    // Mixed-case part header names, an accented password, an empty value and a raw field
    // order the parser must keep.
    const QByteArray boundary = "x'(+_,-./:=?y";
    const QByteArray email = "jos\xc3\xa9@orvalis.test";
    const QByteArray password = "P\xc3\xa4ssw\xc3\xb6rd-3";
    // The first part uses a mixed-case header name; the lambda below writes the rest in lower
    // case.
    QByteArray body = "--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\n" +
                      "ValidateLogin\r\n";
    auto part = [&](const QByteArray& name, const QByteArray& value, bool extra) {
      body += "--" + boundary + "\r\ncontent-disposition: form-data; name=\"" + name + "\"\r\n";
      if (extra) {
        // Header names in three cases and a charset value in upper case.
        body += "Content-Type: text/plain; charset=UTF-8\r\nCONTENT-TRANSFER-ENCODING: binary\r\n";
      }
      body += "\r\n" + value + "\r\n";
    };
    part("e", email, true);
    part("p", password, true);
    part("r", reseller_, false);
    part("format", "JSON", false);
    part("sc", signature(email, secret_), false);
    part("a", accessKey_, false);
    part("note", "", true);
    body += "--" + boundary + "--\r\n";

    const Reply reply =
        postBody(sim_.base, "multipart/form-data; boundary=\"" + boundary + "\"", body);
    QCOMPARE(text(reply.json()["result"]), "success");

    const Json logged = lastLoggedRequest();
    const Json& fields = logged["fields"];
    // Eight parts: action, e, p, r, format, sc, a and note.
    QCOMPARE(fields.size(), size_t(8));
    QCOMPARE(text(fields[1]["value"]).toUtf8(), email);
    // Header names are logged in lower case while values keep their case, as "UTF-8" shows.
    QCOMPARE(
        QString::fromStdString(fields[1]["headers"].dump()),
        R"({"content-type":"text/plain; charset=UTF-8","content-transfer-encoding":"binary"})");
    // The password is logged as "***", never its value.
    QCOMPARE(text(fields[2]["value"]), "***");
    // A part without extra headers logs an empty object, which text dumps as "{}".
    QCOMPARE(text(fields[3]["headers"]), "{}");
    QCOMPARE(text(fields[7]["name"]), "note");
    QCOMPARE(text(fields[7]["value"]), "");

    const Json raw = control("last-raw").json();
    // last-raw gives the exact request body in base64, so byte equality checks that nothing was
    // rewritten on the way.
    QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(raw["body_base64"])), body);
    QCOMPARE(raw["length"].get<qsizetype>(), body.size());

    // The console line names every field but never the password.
    const QByteArray out = sim_.output();
    QVERIFY(!out.contains(password));
    QVERIFY(!out.contains("Demo-Pass-2024"));
    QVERIFY(out.contains("p=\"***\""));
  }

  void malformedBodies_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    const QByteArray ct = "multipart/form-data; boundary=b0";
    // One well-formed part without a closing delimiter; each row appends to it or changes one
    // thing in it.
    const QByteArray good = "--b0\r\ncontent-disposition: form-data; name=\"action\"\r\n\r\nx\r\n";
    QTest::newRow("no boundary parameter") << QByteArray("multipart/form-data") << good + "--b0--";
    QTest::newRow("not multipart")
        << QByteArray("application/x-www-form-urlencoded") << QByteArray("action=x");
    QTest::newRow("bare LF line ends")
        << ct << QByteArray("--b0\ncontent-disposition: form-data; name=\"action\"\n\nx\n--b0--\n");
    // Text before the first boundary is refused, although the multipart format allows a preamble.
    QTest::newRow("preamble") << ct << "hello\r\n" + good + "--b0--\r\n";
    QTest::newRow("other boundary in body")
        << ct << QByteArray(good).replace("b0", "b1") + "--b1--";
    QTest::newRow("no closing boundary") << ct << good;
    // Anything after the closing delimiter is refused.
    QTest::newRow("bytes after closing boundary") << ct << good + "--b0--\r\ntrailer";
    QTest::newRow("part without content-disposition")
        << ct << QByteArray("--b0\r\ncontent-type: text/plain\r\n\r\nx\r\n--b0--\r\n");
    QTest::newRow("unexpected part header")
        << ct << QByteArray(good).replace("\r\n\r\n", "\r\nx-extra: 1\r\n\r\n") + "--b0--\r\n";
    QTest::newRow("unquoted name")
        << ct << QByteArray(good).replace("\"action\"", "action") + "--b0--\r\n";
    QTest::newRow("file upload") << ct
                                 << QByteArray(good).replace("\"action\"",
                                                             "\"action\"; filename=\"a\"") +
                                        "--b0--\r\n";
    // A lone 0xE9 byte is not valid UTF-8.
    QTest::newRow("value not UTF-8")
        << ct << QByteArray(good).replace("\r\nx\r\n", "\r\n\xe9\r\n") + "--b0--\r\n";
  }

  void malformedBodies() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    const Reply reply = postBody(sim_.base, contentType, body);
    // Each row is refused with 400 and a message that starts with "Malformed".
    QCOMPARE(reply.status, 400);
    const Json json = reply.json();
    QCOMPARE(text(json["result"]), "error");
    QVERIFY(text(json["message"]).startsWith("Malformed"));
  }

  void contentLengthShorterThanBody() {
    // A declared length that cuts the body short leaves the closing boundary unread.
    const QByteArray body = formBody(demoFields("ValidateLogin"), "b0");
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", QUrl(sim_.base).port());
    QVERIFY(socket.waitForConnected(5000));
    // Written over a raw socket because QNetworkAccessManager sets Content-Length from the real
    // body.
    socket.write("POST " + QByteArray(kApiPath) +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                 "Content-Type: multipart/form-data; boundary=b0\r\nContent-Length: " +
                 QByteArray::number(body.size() - 4) + "\r\n\r\n" + body);
    QByteArray response;
    while (socket.waitForReadyRead(5000)) response += socket.readAll();
    QVERIFY2(response.startsWith("HTTP/1.1 400"), response.constData());
  }

  void faults_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bodyKind");  // object, array, text, bad-utf8
    // Each fault is the JSON body posted to the control endpoint; status and body set what the sim
    // answers instead of the real reply.
    QTest::newRow("500 with JSON")
        << QByteArray(R"({"kind":"status","status":500})") << 500 << QByteArray("object");
    QTest::newRow("201 with text")
        << QByteArray(R"({"kind":"status","status":201,"body":"created"})") << 201
        << QByteArray("text");
    QTest::newRow("200 not JSON") << QByteArray(R"({"kind":"not-json"})") << 200
                                  << QByteArray("text");
    QTest::newRow("200 JSON array")
        << QByteArray(R"({"kind":"json-array"})") << 200 << QByteArray("array");
    QTest::newRow("200 invalid UTF-8")
        << QByteArray(R"({"kind":"bad-utf8"})") << 200 << QByteArray("bad-utf8");
    QTest::newRow("500 invalid UTF-8")
        << QByteArray(R"({"kind":"bad-utf8","status":500})") << 500 << QByteArray("bad-utf8");
  }

  void faults() {
    QFETCH(QByteArray, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyKind);
    QCOMPARE(control("fault", fault).status, 200);
    const Reply reply = post(demoFields("ValidateLogin"));
    QCOMPARE(reply.status, status);
    // accept only checks whether the body parses, without throwing.
    const bool isJson = Json::accept(reply.body.toStdString());
    if (bodyKind == "object") QVERIFY(isJson && reply.json().is_object());
    if (bodyKind == "array") QVERIFY(isJson && reply.json().is_array());
    if (bodyKind == "text") QVERIFY(!isJson);
    if (bodyKind == "bad-utf8") {
      // Decoding invalid UTF-8 sets the decoder's error flag; the decoded text itself is not
      // needed.
      auto decode = QStringDecoder(QStringDecoder::Utf8);
      [[maybe_unused]] const QString text = decode(reply.body);
      QVERIFY(decode.hasError());
    }
    // The request still reached the log, and reset brings the real reply back.
    QCOMPARE(text(lastLoggedRequest()["fields"][0]["value"]), "ValidateLogin");
    QCOMPARE(control("reset", "").status, 200);
    QCOMPARE(text(post(demoFields("ValidateLogin")).json()["result"]), "success");
  }

  void faultScopeAndCount() {
    // The fault is limited to getservices and to one use: ValidateLogin is untouched, the first
    // getservices gets 503 and the second the real reply.
    QCOMPARE(control("fault", R"({"kind":"status","status":503,"action":"getservices","times":1})")
                 .status,
             200);
    QCOMPARE(post(demoFields("ValidateLogin")).status, 200);
    QCOMPARE(post(demoFields("getservices", {{"u", "1042"}})).status, 503);
    QCOMPARE(post(demoFields("getservices", {{"u", "1042"}})).status, 200);
    // An unknown fault kind is refused with 400.
    QCOMPARE(control("fault", R"({"kind":"no-such-kind"})").status, 400);
  }

  void delayHoldsTheReply() {
    QCOMPARE(control("fault", R"({"kind":"delay","delay_ms":400})").status, 200);
    const Reply reply = post(demoFields("ValidateLogin"));
    QCOMPARE(text(reply.json()["result"]), "success");
    // Elapsed time includes the delay, so a reply in under 400 ms means the delay was not applied.
    QVERIFY2(reply.elapsedMs >= 400, QByteArray::number(reply.elapsedMs).constData());
  }

  void dropClosesWithoutReply() {
    QCOMPARE(control("fault", R"({"kind":"drop"})").status, 200);
    // The request goes through a manager of its own, not nam_, which later tests go on using.
    QNetworkAccessManager fresh;
    QNetworkRequest request(QUrl(sim_.base + kApiPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=b0");
    const Reply reply = send(fresh, request, "POST", formBody(demoFields("ValidateLogin"), "b0"));
    // The sim closes the connection without a response, so there is no status and no body.
    QCOMPARE(reply.error, QNetworkReply::RemoteHostClosedError);
    QCOMPARE(reply.status, 0);
    QVERIFY(reply.body.isEmpty());
  }

  void faultFromCommandLine() {
    Sim sim;
    // Fault switches on the command line: the @ suffix limits the 502 to getvpndetails, while
    // json-array applies to the other actions.
    QVERIFY(sim.start({"--fault", "status=502@getvpndetails", "--fault", "json-array"}));
    QCOMPARE(post(demoFields("getvpndetails", {{"u", "1042"}}), sim.base).status, 502);
    QVERIFY(post(demoFields("ValidateLogin"), sim.base).json().is_array());
  }

  void badDataFileIsRefused() {
    QTemporaryDir dir;
    Json broken = data_;
    // Only the reseller id is changed; the sim checks the data at start and must refuse this file.
    broken["reseller_id"] = "12345";
    QFile file(dir.filePath("bad.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(broken.dump()));
    file.close();
    Sim sim;
    // withData is false so the broken file is the only --data given; start reports false because
    // the sim exits before LISTENING.
    QVERIFY(!sim.start({"--data", file.fileName()}, false));
    // Exit code 2, with the offending member named on standard error.
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.errors().contains("reseller_id"));
  }

  void generatedLists_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("countries");
    // 1000 servers are spread over the default 100 countries; with 5 servers and 8 countries asked
    // for, only 5 countries have a server.
    QTest::newRow("default 100 countries") << QStringList{"--generate", "1000"} << 1000 << 100;
    QTest::newRow("fewer servers than countries")
        << QStringList{"--generate", "5", "--countries", "8"} << 5 << 5;
  }

  void generatedLists() {
    QFETCH(QStringList, args);
    QFETCH(int, servers);
    QFETCH(int, countries);
    Sim sim;
    QVERIFY(sim.start(args));
    const Json json = post(demoFields("getserversbygroup", {{"pid", "101"}}), sim.base).json();
    const Json& byCountry = json["data"]["Servers"];
    QCOMPARE(int(byCountry.size()), countries);
    int count = 0;
    std::set<std::string> ips;
    for (const auto& [country, list] : byCountry.items()) {
      for (const Json& server : list) {
        ++count;
        ips.insert(server["IP"]);
        const size_t size = server["ovpn"].get<std::string>().size();
        // Each generated profile is between 5000 and 5999 bytes long.
        QVERIFY2(size >= 5000 && size < 6000, std::to_string(size).c_str());
      }
    }
    QCOMPARE(count, servers);
    // Every server gets its own IP, so the count of distinct IPs equals the server count.
    QCOMPARE(int(ips.size()), servers);  // equal IPs would count as one server in the client
  }

  void flagImages() {
    const auto get = [&](const QString& path) {
      return send(nam_, QNetworkRequest(QUrl(sim_.base + path)), "GET");
    };
    const Reply de = get("/flags/de.png");
    QCOMPARE(de.status, 200);
    // The body begins with the standard 8-byte PNG file signature.
    QVERIFY(de.body.startsWith("\x89PNG\r\n\x1a\n"));
    QVERIFY(get("/flags/fr.png").body != de.body);
    // The longer path form gives the same image as the short one, and a three-letter code gives
    // 404.
    QCOMPARE(get("/flags/de/flat/64.png").body, de.body);
    QCOMPARE(get("/flags/deu.png").status, 404);
  }

  void ovpnTemplate() {
    QTemporaryDir dir;
    QFile ca(dir.filePath("ca.crt"));
    QVERIFY(ca.open(QIODevice::WriteOnly));
    // Placeholder certificate text: the sim copies the file's contents between the ca tags
    // unchanged.
    ca.write("-----BEGIN CERTIFICATE-----\nTESTCA\n-----END CERTIFICATE-----\n");
    ca.close();
    Sim sim;
    QVERIFY(sim.start({"--ovpn-template", kSimDir + "/demo-client.ovpn.tmpl", "--vpn-ca",
                       ca.fileName(), "--vpn-host", "127.0.0.2", "--vpn-port", "11940"}));
    const Json json = post(demoFields("getserversbygroup", {{"pid", "101"}}), sim.base).json();
    const std::string ovpn = json["data"]["Servers"]["Germany"][0]["ovpn"];
    // Host and port come from --vpn-host and --vpn-port, replacing the loopback default.
    QVERIFY(ovpn.find("remote 127.0.0.2 11940\n") != std::string::npos);
    QVERIFY(
        ovpn.find("<ca>\n-----BEGIN CERTIFICATE-----\nTESTCA\n-----END CERTIFICATE-----\n</ca>") !=
        std::string::npos);
    // No template placeholder is left unfilled, and the profile carries no auth-user-pass line.
    QVERIFY(ovpn.find("{{") == std::string::npos);
    QVERIFY(ovpn.find("auth-user-pass") == std::string::npos);
  }

  void httpsWithOwnCa() {
    QTemporaryDir dir;
    const QString script = kSimDir + "/make-certs.sh";
    // The script writes a CA and a server certificate into the folder; running it twice checks
    // that the second run keeps the server certificate unchanged.
    QCOMPARE(QProcess::execute("sh", {script, dir.path()}), 0);
    QFile cert(dir.filePath("server.crt"));
    QVERIFY(cert.open(QIODevice::ReadOnly));
    const QByteArray first = cert.readAll();
    cert.close();
    QCOMPARE(QProcess::execute("sh", {script, dir.path()}), 0);
    QVERIFY(cert.open(QIODevice::ReadOnly));
    QCOMPARE(cert.readAll(), first);  // a second run keeps what is still good

    Sim sim;
    QVERIFY(sim.start({"--cert", dir.filePath("server.crt"), "--key", dir.filePath("server.key")}));
    QVERIFY(sim.base.startsWith("https://127.0.0.1:"));
    const QByteArray body = formBody(demoFields("ValidateLogin"), "b0");

    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(sim.base + kApiPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=b0");
    const Reply untrusted = send(nam, request, "POST", body);
    // The sim's certificate is signed by the new CA, which the default trust store does not hold,
    // so the handshake fails.
    QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // addCaCertificates reads the CA file and reports false when it loads nothing.
    QVERIFY(tls.addCaCertificates(dir.filePath("ca.crt")));
    request.setSslConfiguration(tls);
    QNetworkAccessManager trustingNam;  // a fresh one: no cached failed connection
    const Reply trusted = send(trustingNam, request, "POST", body);
    QCOMPARE(trusted.error, QNetworkReply::NoError);
    QCOMPARE(text(trusted.json()["userid"]), "1042");
  }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication only, which is enough for sockets and processes.
QTEST_GUILESS_MAIN(TestBillingSim)
#include "test_billing_sim.moc"
