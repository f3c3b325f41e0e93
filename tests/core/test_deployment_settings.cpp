/*
 * Checks that DeploymentSettings::load turns a JSON file into settings or into a one-line error.
 * Each test gets a fresh temporary folder, starts from validSettings, changes or drops one member,
 * writes the JSON as deployment.json and loads it. Success cases compare the parsed fields and the
 * derived API, purchase and support URLs. Failure cases check that the error names the file path
 * and the offending member, stays on one line and never repeats the signing secret.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/deployment_settings.h"
#include "core/json.h"

using namespace orv;

namespace {

// A throw-away self-signed certificate; only its PEM form matters here.
constexpr char kCaPem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBjDCCATGgAwIBAgIUOIbMkEzqJgDv4WdTBim3A338EqswCgYIKoZIzj0EAwIw\n"
    "GjEYMBYGA1UEAwwPT3J2YWxpcyB0ZXN0IENBMCAXDTI2MTIxNjAwNTgxMFoYDzIx\n"
    "MjYxMTIyMDA1ODEwWjAaMRgwFgYDVQQDDA9PcnZhbGlzIHRlc3QgQ0EwWTATBgcq\n"
    "hkjOPQIBBggqhkjOPQMBBwNCAAR7MWCMmycY+S5TYsaoxv3u0ILlt5FzCX5RSedo\n"
    "BAdXIUILCmCT4G4WQ1pQH//M+72JcuT5MFOhve88XRIcH5Qxo1MwUTAdBgNVHQ4E\n"
    "FgQUDnCzT7RxpbN19QiDWRrytUyLPIwwHwYDVR0jBBgwFoAUDnCzT7RxpbN19QiD\n"
    "WRrytUyLPIwwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEA6hBD\n"
    "A7E2wpau1g/iqdtPkIFfRYeQfeojO8YbdLk9ISkCIQD9nqtOHrk6dTi04T6+fFWW\n"
    "O/w5MetsnWMGMoqjhxCi1g==\n"
    "-----END CERTIFICATE-----\n";

// The accepted secret. The bad-secret rows below take one sign off, add one, or swap one for a
// space, tab or non-ASCII sign, so every one of them still starts with Zq8, which the error checks
// search for.
constexpr char kSecret[] = "Zq8#Made-Up!42";

// Holds every member a load needs, each with a value the loader accepts. Tests copy it and change
// one member, so a failure can only come from that change. caCertificates is left out, so the
// loaded value stays empty.
Json validSettings() {
  return Json{{"billingBaseAddress", "https://billing.example.test"},
              {"resellerId", "1234567"},
              {"accessKey", "AbCdEf123456"},
              {"signingSecret", kSecret},
              {"flagServiceAddress", "https://flags.example.test/"},
              {"engineDir", "/opt/orvalis/bin"}};
}

// Owns a QTemporaryDir, so each test writes into its own empty folder, which is removed when the
// Folder goes out of scope.
struct Folder {
  QTemporaryDir dir;
  QString path(const QString& name = QStringLiteral("deployment.json")) const {
    return dir.filePath(name);
  }
  // Returns the path it wrote. qFatal stops the whole run if the file cannot be opened, so a later
  // load cannot fail for the wrong reason. The QFile closes when write returns, so the bytes are
  // on disk before any load reads them.
  QString write(const QByteArray& content, const QString& name = "deployment.json") const {
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path(name)));
    file.write(content);
    return path(name);
  }
  // Always writes to deployment.json, so a second load in one test overwrites the first file.
  Result<DeploymentSettings> load(const Json& settings) const {
    return DeploymentSettings::load(write(QByteArray::fromStdString(settings.dump())));
  }
};

}  // namespace

class TestDeploymentSettings : public QObject {
  Q_OBJECT

 private slots:
  void loadsAValidFile() {
    Folder folder;
    const auto settings = folder.load(validSettings());
    QVERIFY2(settings.ok(), qPrintable(settings.error()));
    QCOMPARE(settings->billingBaseAddress, QUrl("https://billing.example.test"));
    QCOMPARE(settings->resellerId, "1234567");
    QCOMPARE(settings->accessKey, "AbCdEf123456");
    QCOMPARE(settings->signingSecret, kSecret);
    QCOMPARE(settings->flagServiceAddress, QUrl("https://flags.example.test/"));
    QCOMPARE(settings->engineDir, "/opt/orvalis/bin");
    QVERIFY(settings->caCertificates.isEmpty());
    // The endpoint, the purchase page and the support page all sit under /clients/ on the billing
    // base address.
    QCOMPARE(settings->apiEndpoint(),
             QUrl("https://billing.example.test/clients/includes/vpnapi/api2.php"));
    QCOMPARE(settings->purchasePage(), QUrl("https://billing.example.test/clients/"));
    QCOMPARE(settings->supportPage(),
             QUrl("https://billing.example.test/clients/supporttickets.php"));
  }

  void theExampleFileIsValid() {
    const auto settings =
        DeploymentSettings::load(QStringLiteral(ORV_SOURCE_DIR "/deploy/deployment.example.json"));
    QVERIFY2(settings.ok(), qPrintable(settings.error()));
  }

  // Accepted base addresses are https with any host and port, and plain http only on loopback
  // hosts. A trailing slash is dropped before the API path is appended, and the host name
  // localhost comes back in lower case.
  void baseAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("endpoint");
    const QString path = QStringLiteral("/clients/includes/vpnapi/api2.php");
    QTest::newRow("trailing slash") << "https://billing.example.test/"
                                    << "https://billing.example.test" + path;
    QTest::newRow("https with port") << "https://billing.example.test:8443"
                                     << "https://billing.example.test:8443" + path;
    QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8080"
                                       << "http://127.0.0.1:8080" + path;
    QTest::newRow("http on 127.9.8.7") << "http://127.9.8.7"
                                       << "http://127.9.8.7" + path;
    QTest::newRow("http on ::1") << "http://[::1]:9000"
                                 << "http://[::1]:9000" + path;
    QTest::newRow("http on localhost") << "http://LocalHost:81"
                                       << "http://localhost:81" + path;
  }
  void baseAddress() {
    QFETCH(QString, address);
    QFETCH(QString, endpoint);
    Folder folder;
    Json settings = validSettings();
    settings["billingBaseAddress"] = address.toStdString();
    const auto loaded = folder.load(settings);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    QCOMPARE(loaded->apiEndpoint(), QUrl(endpoint));
  }

  void engineDirDefaultsToTheSystemOpenvpn() {
    Folder folder;
    Json settings = validSettings();
    // With engineDir absent, the loader falls back to defaultEngineDir, which must itself be
    // non-empty.
    settings.erase("engineDir");
    const auto loaded = folder.load(settings);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    QCOMPARE(loaded->engineDir, DeploymentSettings::defaultEngineDir());
    QVERIFY(!loaded->engineDir.isEmpty());
  }

  void caCertificatesBesideTheFile() {
    Folder folder;
    folder.write(kCaPem, QStringLiteral("private-ca.pem"));
    Json settings = validSettings();
    // A relative name is resolved against the folder that holds the settings file. An absolute
    // path comes back unchanged.
    settings["caCertificates"] = "private-ca.pem";
    const auto relative = folder.load(settings);
    QVERIFY2(relative.ok(), qPrintable(relative.error()));
    QCOMPARE(relative->caCertificates, folder.path(QStringLiteral("private-ca.pem")));

    settings["caCertificates"] = folder.path(QStringLiteral("private-ca.pem")).toStdString();
    const auto absolute = folder.load(settings);
    QVERIFY2(absolute.ok(), qPrintable(absolute.error()));
    QCOMPARE(absolute->caCertificates, folder.path(QStringLiteral("private-ca.pem")));
  }

  void badField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("value");  // JSON; empty: the member is left out
    QTest::newRow("base missing") << "billingBaseAddress" << QByteArray();
    QTest::newRow("base http elsewhere")
        << "billingBaseAddress" << QByteArray("\"http://billing.example.test\"");
    QTest::newRow("base http on a look-alike host")
        << "billingBaseAddress" << QByteArray("\"http://127.0.0.1.example.test\"");
    QTest::newRow("base ftp") << "billingBaseAddress" << QByteArray("\"ftp://billing.example\"");
    QTest::newRow("base with a path")
        << "billingBaseAddress" << QByteArray("\"https://billing.example.test/clients\"");
    QTest::newRow("base with a user")
        << "billingBaseAddress" << QByteArray("\"https://me@billing.example.test\"");
    QTest::newRow("base without scheme")
        << "billingBaseAddress" << QByteArray("\"billing.example.test\"");
    QTest::newRow("base not text") << "billingBaseAddress" << QByteArray("42");
    QTest::newRow("reseller missing") << "resellerId" << QByteArray();
    QTest::newRow("reseller 6 digits") << "resellerId" << QByteArray("\"123456\"");
    QTest::newRow("reseller 8 digits") << "resellerId" << QByteArray("\"12345678\"");
    QTest::newRow("reseller letter") << "resellerId" << QByteArray("\"12345a7\"");
    QTest::newRow("reseller Arabic-Indic digits")
        << "resellerId"
        << QByteArray("\"\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5\xd9\xa6\xd9\xa7\"");
    QTest::newRow("reseller as number") << "resellerId" << QByteArray("1234567");
    QTest::newRow("key missing") << "accessKey" << QByteArray();
    QTest::newRow("key 11 signs") << "accessKey" << QByteArray("\"AbCdEf12345\"");
    QTest::newRow("key 13 signs") << "accessKey" << QByteArray("\"AbCdEf1234567\"");
    QTest::newRow("key punctuation") << "accessKey" << QByteArray("\"AbCdEf12345-\"");
    QTest::newRow("key accented") << "accessKey" << QByteArray("\"AbCdEf12345\xc3\xa9\"");
    QTest::newRow("secret missing") << "signingSecret" << QByteArray();
    QTest::newRow("secret 13 signs") << "signingSecret" << QByteArray("\"Zq8#Made-Up!4\"");
    QTest::newRow("secret 15 signs") << "signingSecret" << QByteArray("\"Zq8#Made-Up!42x\"");
    QTest::newRow("secret with a space") << "signingSecret" << QByteArray("\"Zq8 Made-Up!42\"");
    QTest::newRow("secret with a tab") << "signingSecret" << QByteArray("\"Zq8\\tMade-Up!42\"");
    QTest::newRow("secret non-ASCII") << "signingSecret" << QByteArray("\"Zq8\xc2\xa7Made-Up!42\"");
    QTest::newRow("flags missing") << "flagServiceAddress" << QByteArray();
    QTest::newRow("flags http elsewhere")
        << "flagServiceAddress" << QByteArray("\"http://flags.example.test/\"");
    QTest::newRow("engine empty") << "engineDir" << QByteArray("\"\"");
    QTest::newRow("engine not text") << "engineDir" << QByteArray("[]");
    QTest::newRow("CA file missing") << "caCertificates" << QByteArray("\"nowhere.pem\"");
    // The settings file itself is valid JSON but not PEM, so this row needs no extra file.
    QTest::newRow("CA file not PEM") << "caCertificates" << QByteArray("\"deployment.json\"");
  }
  void badField() {
    QFETCH(QString, field);
    QFETCH(QByteArray, value);
    Folder folder;
    Json settings = validSettings();
    if (value.isEmpty()) {
      settings.erase(field.toStdString());
    } else {
      settings[field.toStdString()] = Json::parse(value.toStdString());
    }
    const auto loaded = folder.load(settings);
    QVERIFY(!loaded.ok());
    const QString error = loaded.error();
    // The error must carry the file path and the member name in double quotes. It must hold
    // neither the secret nor its first three signs, so a rejected secret value is never echoed,
    // and it must have no newline.
    QVERIFY2(error.contains(folder.path()), qPrintable(error));
    QVERIFY2(error.contains('"' + field + '"'), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1String(kSecret)), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1String("Zq8")), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1Char('\n')), qPrintable(error));
  }

  // These failures happen before any single member is checked. The unknown member differs from
  // signingSecret only in letter case, so members are matched case-sensitively. The broken-JSON
  // text holds the secret, and the error must still not echo it.
  void badFile_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QString>("mentions");
    QTest::newRow("missing") << QByteArray() << "cannot read";
    QTest::newRow("not JSON") << QByteArray("{\"signingSecret\": \"Zq8#Made-Up!42\",") << "JSON";
    QTest::newRow("an array") << QByteArray("[]") << "object";
    QTest::newRow("unknown member") << QByteArray::fromStdString([] {
      Json s = validSettings();
      s["signingsecret"] = kSecret;
      return s.dump();
    }()) << "\"signingsecret\"";
  }
  void badFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, mentions);
    Folder folder;
    // A row with empty content writes nothing, so the path points at a file that does not exist.
    const QString path = content.isEmpty() ? folder.path() : folder.write(content);
    const auto loaded = DeploymentSettings::load(path);
    QVERIFY(!loaded.ok());
    // The path comes first, followed by a colon, and the specific message comes after it.
    QVERIFY2(loaded.error().startsWith(path + ':'), qPrintable(loaded.error()));
    QVERIFY2(loaded.error().contains(mentions), qPrintable(loaded.error()));
    QVERIFY2(!loaded.error().contains(QLatin1String(kSecret)), qPrintable(loaded.error()));
  }
};

QTEST_GUILESS_MAIN(TestDeploymentSettings)
#include "test_deployment_settings.moc"
