// The preference store over the in-memory vault and a real file in a temporary folder.

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "core/preference_store.h"
#include "support/fake_platform.h"
#include "support/prefs_test_support.h"

using namespace orv;
using namespace orv::test;
namespace k = orv::prefkeys;

namespace {

const QString kService = QStringLiteral("{\"pid\":7,\"name\":\"VPN\",\"status\":\"Active\"}");
const QString kServer = QStringLiteral("{\"Name\":\"Berlin\",\"IP\":\"10.0.0.1\",\"Flag\":\"f\",\"ovpn\":\"client\"}");

QString b64(const QByteArray& utf8) { return QString::fromLatin1(utf8.toBase64()); }

}  // namespace

class TestPreferenceStore : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  FakeVault vault_;

  QString path() const { return dir_->filePath(QStringLiteral("prefs/preferences.json")); }
  std::unique_ptr<PreferenceStore> openStore(CredentialVault* vault = nullptr) {
    auto store = std::make_unique<PreferenceStore>(path(), vault ? *vault : vault_);
    const Status s = QCoro::waitFor(store->open());
    if (!s) qFatal("open failed: %s", qPrintable(s.error()));
    return store;
  }
  void seedFile(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QVERIFY(writeBytes(path(), bytes));
  }
  Json file() const { return readFileJson(path()); }

  // Fills every key of the table.
  void fillAll(PreferenceStore& s) {
    QVERIFY(QCoro::waitFor(s.writeSignIn(QStringLiteral("a@b.c"), QStringLiteral("pw"), QStringLiteral("9"))).ok());
    QVERIFY(QCoro::waitFor(s.writeText(k::kSelectedService, kService)).ok());
    QVERIFY(QCoro::waitFor(s.writeText(k::kVpnDetails, QStringLiteral("{\"id\":3,\"username\":\"u\",\"password\":\"p\"}"))).ok());
    QVERIFY(QCoro::waitFor(s.writeText(k::kServersByCountry, QStringLiteral("{\"DE\":[]}"))).ok());
    QVERIFY(QCoro::waitFor(s.writeText(k::kVpnConnected, QStringLiteral("true"))).ok());
    QVERIFY(QCoro::waitFor(s.writeInt(k::kVpnConnectedTime, 1700000000123)).ok());
    QVERIFY(QCoro::waitFor(s.writeText(k::kVpnServer, kServer)).ok());
    QVERIFY(QCoro::waitFor(s.writeText(k::kRecentServer, kServer)).ok());
    QVERIFY(QCoro::waitFor(s.writeText(k::kSmartServer, kServer)).ok());
    QVERIFY(QCoro::waitFor(s.writeText(k::kRecentConnectedServer, QStringLiteral("{\"Name\":\"B\",\"IP\":\"1\",\"Flag\":\"f\"}"))).ok());
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    vault_.entries.clear();
    vault_.failing = false;
  }

  // --- edge cases of the stored values ---------------------------------------------------

  void unawaitedWriteIsReadAtOnce() {
    auto s = openStore();
    s->writeText(k::kSelectedService, kService);  // not awaited
    QCOMPARE(s->readText(k::kSelectedService), std::optional<QString>(kService));
    s->writeText(k::kVpnDetails, QStringLiteral("{}"));  // protected, not awaited
    QCOMPARE(s->readText(k::kVpnDetails), std::optional<QString>(QStringLiteral("{}")));
    s->writeInt(k::kVpnConnectedTime, 5);
    QCOMPARE(s->readInt(k::kVpnConnectedTime), std::optional<qint64>(5));
    s->remove(k::kSelectedService);
    s->remove(k::kVpnDetails);
    QVERIFY(!s->readText(k::kSelectedService));
    QVERIFY(!s->readText(k::kVpnDetails));
    QVERIFY(QCoro::waitFor(s->persisted()).ok());
    QVERIFY(!file().contains("orvalis.selected_service"));
    QCOMPARE(file()["orvalis.vpn_connected_time"], Json(5));
    QVERIFY(!vault_.entries.contains(k::kVpnDetails));
  }

  void signOutClearsEveryKey() {
    seedFile("{\"other.app\":{\"x\":[1,2]},\"flutter.theme\":\"dark\"}");
    auto s = openStore();
    fillAll(*s);
    QCOMPARE(vault_.entries.size(), 2);
    QVERIFY(QCoro::waitFor(s->clear()).ok());
    for (const QString& key : allKeys()) {
      QVERIFY2(!s->readText(key) && !s->readInt(key), qPrintable(key));
    }
    QVERIFY(vault_.entries.isEmpty());
    // Only our members go; the others stay as they were.
    QCOMPARE(toJsonText(file()), QStringLiteral("{\"other.app\":{\"x\":[1,2]},\"flutter.theme\":\"dark\"}"));
    auto again = openStore();
    for (const QString& key : allKeys()) QVERIFY2(!again->readText(key) && !again->readInt(key), qPrintable(key));
  }

  void disconnectKeepsRecentServers() {
    auto s = openStore();
    fillAll(*s);
    s->remove(k::kVpnConnected);
    s->remove(k::kVpnConnectedTime);
    s->remove(k::kVpnServer);
    QVERIFY(!s->readText(k::kVpnConnected));
    QVERIFY(!s->readInt(k::kVpnConnectedTime));
    QVERIFY(!s->readText(k::kVpnServer));
    QCOMPARE(s->readText(k::kRecentServer), std::optional<QString>(kServer));
    QVERIFY(s->readText(k::kRecentConnectedServer));
    QVERIFY(QCoro::waitFor(s->persisted()).ok());
    auto again = openStore();
    QVERIFY(!again->readText(k::kVpnConnected));
    QVERIFY(!again->readInt(k::kVpnConnectedTime));
    QVERIFY(!again->readText(k::kVpnServer));
    QCOMPARE(again->readText(k::kRecentServer), std::optional<QString>(kServer));
  }

  void signInEncodings_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("storedEmail");
    QTest::addColumn<QString>("storedPassword");
    QTest::newRow("plain") << "a@b.c" << "secret" << b64("a@b.c") << b64("secret");
    QTest::newRow("spaces: e-mail trimmed, password kept")
        << "  a@b.c \t" << "  pass word  " << b64("a@b.c") << b64("  pass word  ");
    QTest::newRow("non-ASCII e-mail") << QString::fromUtf8("jürgen@exämple.de") << QString::fromUtf8("пароль🔑")
                                       << b64("j\xc3\xbcrgen@ex\xc3\xa4mple.de")
                                       << b64("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\xf0\x9f\x94\x91");
    QTest::newRow("empty password") << "a@b.c" << "" << b64("a@b.c") << QString();
  }
  void signInEncodings() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, storedEmail);
    QFETCH(QString, storedPassword);
    auto s = openStore();
    QVERIFY(QCoro::waitFor(s->writeSignIn(email, password, QStringLiteral("77"))).ok());
    QCOMPARE(s->readText(k::kVpnEmail), std::optional<QString>(storedEmail));
    QCOMPARE(s->readText(k::kVpnPassword), std::optional<QString>(storedPassword));
    QCOMPARE(s->readText(k::kVpnUserId), std::optional<QString>(QStringLiteral("77")));
    QCOMPARE(vault_.entries.value(k::kVpnPassword), storedPassword);
    auto again = openStore();
    QCOMPARE(again->readAccountEmail().value(), std::optional<QString>(email.trimmed()));
    QCOMPARE(again->readAccountPassword().value(), std::optional<QString>(password));
  }

  void legacySecretsMoveIntoTheVault() {
    seedFile("{\"orvalis.vpn_email\":\"YUBiLmM=\",\"orvalis.vpn_password\":\"cHc=\",\"x\":1,"
             "\"orvalis.vpndetails\":\"{\\\"id\\\":3,\\\"username\\\":\\\"u\\\",\\\"password\\\":\\\"p\\\"}\"}");
    auto s = openStore();
    QCOMPARE(s->readText(k::kVpnPassword), std::optional<QString>(QStringLiteral("cHc=")));
    QCOMPARE(s->readText(k::kVpnDetails),
             std::optional<QString>(QStringLiteral("{\"id\":3,\"username\":\"u\",\"password\":\"p\"}")));
    QCOMPARE(vault_.entries.value(k::kVpnPassword), QStringLiteral("cHc="));
    QCOMPARE(vault_.entries.value(k::kVpnDetails), QStringLiteral("{\"id\":3,\"username\":\"u\",\"password\":\"p\"}"));
    QCOMPARE(toJsonText(file()), QStringLiteral("{\"orvalis.vpn_email\":\"YUBiLmM=\",\"x\":1}"));
    auto again = openStore();
    QCOMPARE(again->readAccountPassword().value(), std::optional<QString>(QStringLiteral("pw")));
  }

  void plainFileWithoutSecretsIsLeftUnchanged() {
    const QByteArray bytes = "{ \"orvalis.vpn_email\" : \"YUBiLmM=\",  \"z\": [ ] }";
    seedFile(bytes);
    auto s = openStore();
    QVERIFY(QCoro::waitFor(s->persisted()).ok());
    QCOMPARE(readBytes(path()), bytes);
  }

  void connectedTextIsExact_data() {
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<bool>("tunnel");
    QTest::newRow("true") << QByteArray("\"true\"") << true;
    QTest::newRow("True") << QByteArray("\"True\"") << false;
    QTest::newRow("1") << QByteArray("\"1\"") << false;
    QTest::newRow("space") << QByteArray("\" true\"") << false;
    QTest::newRow("JSON true") << QByteArray("true") << false;
  }
  void connectedTextIsExact() {
    QFETCH(QByteArray, member);
    QFETCH(bool, tunnel);
    seedFile("{\"orvalis.vpn_connected\":" + member + "}");
    auto s = openStore();
    QCOMPARE(s->readText(k::kVpnConnected) == QStringLiteral("true"), tunnel);
  }

  // --- the plain file -----------------------------------------------------------------------

  void fileFormat() {
    seedFile("{\"first\":{\"b\":1,\"a\":[true,null,1.5]},\"orvalis.smart_server\":\"old\"}");
    auto s = openStore();
    QVERIFY(QCoro::waitFor(s->writeInt(k::kVpnConnectedTime, -42)).ok());
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnServer, QStringLiteral("a\"b\\c\n\x01é🔑"))).ok());
    QVERIFY(QCoro::waitFor(s->writeText(k::kSmartServer, QStringLiteral("new"))).ok());
    const QByteArray bytes = readBytes(path());
    QCOMPARE(bytes, QByteArray("{\"first\":{\"b\":1,\"a\":[true,null,1.5]},\"orvalis.smart_server\":\"new\","
                               "\"orvalis.vpn_connected_time\":-42,\"orvalis.vpn_server\":\"a\\\"b\\\\c\\n\\u0001é🔑\"}"));
    QCOMPARE(QString::fromStdString(file()["orvalis.vpn_server"].get<std::string>()),
             QStringLiteral("a\"b\\c\n\x01é🔑"));
    QCOMPARE(QFile::permissions(path()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
  }

  void wrongKindReadsAsAbsent_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("integer");
    QTest::newRow("time as text") << k::kVpnConnectedTime << QByteArray("\"1700000000000\"") << true << false;
    QTest::newRow("time as float") << k::kVpnConnectedTime << QByteArray("1.5") << false << false;
    QTest::newRow("time too big") << k::kVpnConnectedTime << QByteArray("18446744073709551615") << false << false;
    QTest::newRow("time as int") << k::kVpnConnectedTime << QByteArray("1700000000000") << false << true;
    QTest::newRow("email as number") << k::kVpnEmail << QByteArray("5") << false << true;
    QTest::newRow("server as object") << k::kVpnServer << QByteArray("{\"Name\":\"x\"}") << false << false;
    QTest::newRow("service as null") << k::kSelectedService << QByteArray("null") << false << false;
    QTest::newRow("servers as array") << k::kServersByCountry << QByteArray("[]") << false << false;
  }
  void wrongKindReadsAsAbsent() {
    QFETCH(QString, key);
    QFETCH(QByteArray, member);
    QFETCH(bool, text);
    QFETCH(bool, integer);
    seedFile("{\"orvalis." + key.toUtf8() + "\":" + member + ",\"keep\":0}");
    auto s = openStore();
    QCOMPARE(s->readText(key).has_value(), text);
    QCOMPARE(s->readInt(key).has_value(), integer);
    if (key == k::kVpnEmail) QCOMPARE(s->readAccountEmail().value(), std::optional<QString>());
    // Untouched, it is kept as it was; a write replaces it.
    QVERIFY(QCoro::waitFor(s->writeText(k::kRecentServer, QStringLiteral("r"))).ok());
    QCOMPARE(file()[("orvalis." + key).toStdString()], *parseJson(member));
    QVERIFY(QCoro::waitFor(s->writeText(key, QStringLiteral("v"))).ok());
    QCOMPARE(s->readText(key), std::optional<QString>(QStringLiteral("v")));
    QCOMPARE(file()["keep"], Json(0));
  }

  void unparseableFileIsSetAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("truncated") << QByteArray("{\"orvalis.vpn_email\":\"YUBi");
    QTest::newRow("not an object") << QByteArray("[\"orvalis.vpn_email\"]");
    QTest::newRow("binary") << QByteArray("\x00\xff\x10", 3);
    QTest::newRow("empty") << QByteArray();
  }
  void unparseableFileIsSetAside() {
    QFETCH(QByteArray, bytes);
    seedFile(bytes);
    ConsoleCapture console;
    auto s = openStore();
    QCOMPARE(console.lines.size(), 1);
    QVERIFY(console.all().contains(QStringLiteral("could not be parsed")));
    for (const QString& key : allKeys()) QVERIFY(!s->readText(key) && !s->readInt(key));
    const QStringList aside = QDir(QFileInfo(path()).absolutePath())
                                  .entryList({QStringLiteral("preferences.json.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^preferences\\.json\\.unreadable-\\d{8}T\\d{6}Z$"))
                 .match(aside.first()).hasMatch(), qPrintable(aside.first()));
    QVERIFY(console.all().contains(aside.first()));
    QCOMPARE(readBytes(QFileInfo(path()).absolutePath() + QLatin1Char('/') + aside.first()), bytes);
    QVERIFY(!QFile::exists(path()));
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnUserId, QStringLiteral("1"))).ok());
    QCOMPARE(toJsonText(file()), QStringLiteral("{\"orvalis.vpn_userid\":\"1\"}"));
  }

  void unreadableFileFailsOpenAndRetries() {
    QVERIFY(QDir().mkpath(path()));  // a folder where the file should be
    PreferenceStore s(path(), vault_);
    ConsoleCapture console;
    Status first = QCoro::waitFor(s.open());
    QVERIFY(!first.ok());
    QVERIFY(!s.isOpen());
    QVERIFY(QDir(path()).removeRecursively());
    QVERIFY(QCoro::waitFor(s.open()).ok());
    QVERIFY(s.isOpen());
  }

  void concurrentOpensShareOneLoad() {
    GatedVault vault;
    PreferenceStore s(path(), vault);
    auto a = s.open();
    auto b = s.open();
    QTRY_COMPARE(vault.heldCalls(), 1);
    while (vault.releaseOne() || vault.heldCalls() == 0) {
      if (s.isOpen()) break;
      QCoreApplication::processEvents();
    }
    QCOMPARE(vault.log, QStringList({"read vpn_password", "read vpndetails"}));
    QVERIFY(QCoro::waitFor(a).ok());
    QVERIFY(QCoro::waitFor(b).ok());
    QVERIFY(QCoro::waitFor(s.open()).ok());
    QCOMPARE(vault.log.size(), 2);
  }

  void writeBeforeOpenFails() {
    PreferenceStore s(path(), vault_);
    ConsoleCapture console;
    QVERIFY(!QCoro::waitFor(s.writeText(k::kVpnUserId, QStringLiteral("1"))).ok());
    QVERIFY(!s.readText(k::kVpnUserId));
    QCOMPARE(console.lines.size(), 1);
  }

  void saveFailureIsReportedAndMemoryKeeps() {
    auto s = openStore();
    // The file's folder becomes a plain file: nothing can be saved there.
    QVERIFY(QDir(QFileInfo(path()).absolutePath()).removeRecursively());
    QVERIFY(writeBytes(QFileInfo(path()).absolutePath(), "x"));
    ConsoleCapture console;
    const Status st = QCoro::waitFor(s->writeText(k::kVpnUserId, QStringLiteral("1")));
    QVERIFY(!st.ok());
    QCOMPARE(console.lines.size(), 1);
    QVERIFY(console.all().contains(QStringLiteral("could not save")));
    QCOMPARE(s->readText(k::kVpnUserId), std::optional<QString>(QStringLiteral("1")));
  }

  void changesPersistInOrder() {
    auto s = openStore();
    for (int i = 0; i < 200; ++i) {
      s->writeInt(k::kVpnConnectedTime, i);
      if (i % 3 == 0) s->remove(k::kVpnServer);
      else s->writeText(k::kVpnServer, QString::number(i));
    }
    s->writeText(k::kRecentServer, QStringLiteral("last"));
    QVERIFY(QCoro::waitFor(s->persisted()).ok());
    auto again = openStore();
    QCOMPARE(again->readInt(k::kVpnConnectedTime), std::optional<qint64>(199));
    QCOMPARE(again->readText(k::kVpnServer), std::optional<QString>(QStringLiteral("199")));
    QCOMPARE(again->readText(k::kRecentServer), std::optional<QString>(QStringLiteral("last")));
  }

  void changedValueIsNotServedFromTheCache() {
    auto s = openStore();
    const QString big1(200000, QLatin1Char('a'));
    const QString big2 = big1 + QLatin1Char('b');
    QVERIFY(QCoro::waitFor(s->writeText(k::kServersByCountry, big1)).ok());
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnUserId, QStringLiteral("1"))).ok());
    QVERIFY(QCoro::waitFor(s->writeText(k::kServersByCountry, big2)).ok());
    QVERIFY(QCoro::waitFor(s->remove(k::kServersByCountry)).ok());
    QVERIFY(QCoro::waitFor(s->writeText(k::kServersByCountry, big1)).ok());
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnUserId, QStringLiteral("2"))).ok());
    auto again = openStore();
    QCOMPARE(again->readText(k::kServersByCountry), std::optional<QString>(big1));
    QCOMPARE(again->readText(k::kVpnUserId), std::optional<QString>(QStringLiteral("2")));
  }

  void storeDestroyedWithSavesInFlight() {
    {
      auto s = openStore();
      for (int i = 0; i < 20; ++i) s->writeInt(k::kVpnConnectedTime, i);
    }
    // The saves in flight finish on their own; wait for the last one to reach the file.
    const auto lastSaved = [this] {
      const Json f = readFileJson(path());
      return f.is_object() && f.value("orvalis.vpn_connected_time", Json()) == Json(19);
    };
    QTRY_VERIFY_WITH_TIMEOUT(lastSaved(), 10000);
    auto again = openStore();
    QVERIFY(again->readInt(k::kVpnConnectedTime).has_value());
  }

  // --- account accessors --------------------------------------------------------------------

  void accountAccessorsRejectBadInput_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("not a multiple of four") << "YWJj=";
    QTest::newRow("missing fill") << "YQ";
    QTest::newRow("fill inside") << "YQ==YQ==";
    QTest::newRow("bad character") << "YW*j";
    QTest::newRow("URL alphabet") << "-_-_";
    QTest::newRow("white space") << "YWJj\n";
    QTest::newRow("non-zero padding bits") << "YR==";
    QTest::newRow("non-ASCII") << QString::fromUtf8("YWJé");
    QTest::newRow("invalid UTF-8 byte") << b64("\xff");
    QTest::newRow("truncated sequence") << b64("a\xc3");
    QTest::newRow("overlong") << b64("\xc0\x80");
    QTest::newRow("surrogate") << b64("\xed\xa0\x80");
  }
  void accountAccessorsRejectBadInput() {
    QFETCH(QString, stored);
    auto s = openStore();
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnEmail, stored)).ok());
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnPassword, stored)).ok());
    auto e = s->readAccountEmail();
    auto p = s->readAccountPassword();
    QVERIFY(!e.ok());
    QVERIFY(!p.ok());
    QVERIFY(e.error().contains(k::kVpnEmail));
    QVERIFY(p.error().contains(k::kVpnPassword));
    if (!stored.isEmpty()) QVERIFY(!p.error().contains(stored));
  }

  void accountAccessorsAbsentAndEmpty() {
    auto s = openStore();
    QCOMPARE(s->readAccountEmail().value(), std::optional<QString>());
    QCOMPARE(s->readAccountPassword().value(), std::optional<QString>());
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnEmail, QString())).ok());
    QCOMPARE(s->readAccountEmail().value(), std::optional<QString>(QString()));
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnEmail, QStringLiteral("77u/YQ=="))).ok());  // BOM + "a"
    QCOMPARE(s->readAccountEmail().value(), std::optional<QString>(QStringLiteral("\uFEFFa")));
  }

  // --- sign-in writer -----------------------------------------------------------------------

  void signInWritesInOrderEachCompletingFirst() {
    GatedVault vault;
    PreferenceStore s(path(), vault);
    auto opening = s.open();
    while (!s.isOpen()) {
      vault.releaseOne();
      QCoreApplication::processEvents();
    }
    vault.log.clear();
    auto task = s.writeSignIn(QStringLiteral("a@b.c"), QStringLiteral("pw"), QStringLiteral("9"));
    QVERIFY(s.readText(k::kVpnEmail));
    QVERIFY(!s.readText(k::kVpnPassword));  // waits until the e-mail is saved
    QTRY_COMPARE(vault.heldCalls(), 1);
    QCOMPARE(readFileJson(path())["orvalis.vpn_email"], Json(b64("a@b.c").toStdString()));
    QVERIFY(s.readText(k::kVpnPassword));
    QVERIFY(!s.readText(k::kVpnUserId));  // waits until the vault has the password
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QVERIFY(!s.readText(k::kVpnUserId));
    QVERIFY(vault.releaseOne());
    QVERIFY(QCoro::waitFor(task).ok());
    QCOMPARE(s.readText(k::kVpnUserId), std::optional<QString>(QStringLiteral("9")));
    QCOMPARE(vault.log, QStringList({"write vpn_password"}));
  }

  void signInReportsVaultFailure() {
    auto s = openStore();
    vault_.failing = true;
    ConsoleCapture console;
    const Status st = QCoro::waitFor(s->writeSignIn(QStringLiteral("a@b.c"), QStringLiteral("hunter2"), QStringLiteral("9")));
    QVERIFY(!st.ok());
    QCOMPARE(s->readText(k::kVpnUserId), std::optional<QString>(QStringLiteral("9")));
    QCOMPARE(s->readAccountPassword().value(), std::optional<QString>(QStringLiteral("hunter2")));
  }

  // --- the credential vault -----------------------------------------------------------------

  void vaultRefusesWrite() {
    auto s = openStore();
    vault_.failing = true;
    ConsoleCapture console;
    const QString secret = b64("hunter2");
    const Status st = QCoro::waitFor(s->writeText(k::kVpnPassword, secret));
    QVERIFY(!st.ok());
    QCOMPARE(console.lines.size(), 1);
    QVERIFY(console.all().contains(k::kVpnPassword));
    QVERIFY(console.all().contains(QStringLiteral("for this run only")));
    QVERIFY(!console.all().contains(secret));
    QVERIFY(!st.error().contains(secret));
    QCOMPARE(s->readText(k::kVpnPassword), std::optional<QString>(secret));  // this run
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnUserId, QStringLiteral("1"))).ok());
    QVERIFY(!readBytes(path()).contains(secret.toUtf8()));
    QVERIFY(!readBytes(path()).contains("vpn_password"));
    vault_.failing = false;
    auto next = openStore();  // the next run finds no password
    QVERIFY(!next->readText(k::kVpnPassword));
  }

  void vaultUnavailableAtOpen() {
    vault_.entries.insert(k::kVpnPassword, QStringLiteral("cHc="));
    vault_.failing = true;
    ConsoleCapture console;
    auto s = openStore();
    QCOMPARE(console.lines.size(), 2);
    QVERIFY(console.lines[0].contains(k::kVpnPassword));
    QVERIFY(console.lines[1].contains(k::kVpnDetails));
    QVERIFY(!console.all().contains(QStringLiteral("cHc=")));
    QVERIFY(!s->readText(k::kVpnPassword));
  }

  void vaultRefusesTheMove() {
    seedFile("{\"orvalis.vpn_password\":\"cHc=\",\"orvalis.vpn_userid\":\"1\"}");
    vault_.failing = true;
    ConsoleCapture console;
    {
      auto s = openStore();
      QCOMPARE(s->readText(k::kVpnPassword), std::optional<QString>(QStringLiteral("cHc=")));
      QVERIFY(console.all().contains(k::kVpnPassword));
      QVERIFY(!console.all().contains(QStringLiteral("cHc=")));
      // Left where it was, so that the next start can try again.
      QVERIFY(QCoro::waitFor(s->writeText(k::kVpnUserId, QStringLiteral("2"))).ok());
      QCOMPARE(file()["orvalis.vpn_password"], Json("cHc="));
    }
    vault_.failing = false;
    {
      auto s = openStore();
      QCOMPARE(vault_.entries.value(k::kVpnPassword), QStringLiteral("cHc="));
      QVERIFY(!file().contains("orvalis.vpn_password"));
    }
    // A newer value supersedes a value left in the plain file even when the vault refuses it.
    seedFile("{\"orvalis.vpn_password\":\"b2xk\"}");
    vault_.entries.clear();
    vault_.failing = true;
    auto s = openStore();
    QVERIFY(!QCoro::waitFor(s->writeText(k::kVpnPassword, QStringLiteral("bmV3"))).ok());
    QCOMPARE(s->readText(k::kVpnPassword), std::optional<QString>(QStringLiteral("bmV3")));
    QVERIFY(!file().contains("orvalis.vpn_password"));
  }

  void protectedEntryDeletedBehindOurBack() {
    {
      auto s = openStore();
      fillAll(*s);
    }
    vault_.entries.remove(k::kVpnPassword);  // between runs
    auto s = openStore();
    QVERIFY(!s->readText(k::kVpnPassword));
    QCOMPARE(s->readAccountPassword().value(), std::optional<QString>());
    QVERIFY(s->readText(k::kVpnDetails));
    vault_.entries.remove(k::kVpnDetails);  // during the run: memory still has it
    QVERIFY(s->readText(k::kVpnDetails));
    QVERIFY(QCoro::waitFor(s->remove(k::kVpnDetails)).ok());  // removing a missing entry is fine
    QVERIFY(QCoro::waitFor(s->writeText(k::kVpnDetails, QStringLiteral("{}"))).ok());
    QCOMPARE(vault_.entries.value(k::kVpnDetails), QStringLiteral("{}"));
    QVERIFY(QCoro::waitFor(s->clear()).ok());
    QVERIFY(vault_.entries.isEmpty());
  }

  void secretsNeverReachThePlainFile() {
    auto s = openStore();
    fillAll(*s);
    QVERIFY(QCoro::waitFor(s->persisted()).ok());
    const QByteArray bytes = readBytes(path());
    QVERIFY(!bytes.contains("vpn_password"));
    QVERIFY(!bytes.contains("vpndetails"));
    QVERIFY(!bytes.contains(b64("pw").toUtf8()));
  }

  void integerWriteToProtectedKeyFails() {
    auto s = openStore();
    QVERIFY(!QCoro::waitFor(s->writeInt(k::kVpnPassword, 1)).ok());
    QVERIFY(!s->readText(k::kVpnPassword));
  }
};

QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "test_preference_store.moc"
