// The credential vault through QtKeychain against a real secret service (gnome-keyring-daemon
// inside dbus-run-session, started by scripts/with-test-services), and the preference store
// over it. Without a reachable secret service this test fails: it never skips.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/preference_store.h"
#include "platform/keychain_vault.h"
#include "support/prefs_test_support.h"

using namespace orv;
using namespace orv::test;
namespace k = orv::prefkeys;

// Each test removes what it writes, so the shared service name is left empty between tests.
class TestKeyringVault : public QObject {
  Q_OBJECT

  // A service name of its own, so that runs never meet each other's entries.
  const QString service_ = QStringLiteral("Orvalis-e2e-%1").arg(QCoreApplication::applicationPid());
  // Declared after service_, so it is built with the per-process name.
  KeychainVault vault_{service_};

  // nullopt means no entry; any read error ends the whole run at once, as the keyring can no
  // longer be relied on.
  std::optional<QString> read(KeychainVault& v, const QString& key) {
    auto r = QCoro::waitFor(v.read(key));
    if (!r.ok()) qFatal("vault read of %s failed: %s", qPrintable(key), qPrintable(r.error()));
    return *r;
  }

  // What the secret service holds, asked with libsecret's own tool (QtKeychain stores the
  // service under "server" and the key under "user").
  QString lookUp(const QString& key) {
    // Asks the secret service directly, bypassing QtKeychain, so a value held only in a cache
    // would not pass.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service_, QStringLiteral("user"), key});
    // This marker equals no expected value, so a hung tool fails the comparison and shows why.
    if (!tool.waitForFinished(10000)) return QStringLiteral("<secret-tool did not finish>");
    return QString::fromUtf8(tool.readAllStandardOutput());
  }

 private slots:
  void initTestCase() {
    // Fails rather than skips, so a run without a session bus cannot pass silently.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      QFAIL("No D-Bus session bus: run the tests through scripts/test (dbus-run-session with "
            "gnome-keyring-daemon --unlock --components=secrets).");
    }
    // Writing a probe entry proves the service is reachable and unlocked; it is removed again
    // before the tests run.
    const Status s = QCoro::waitFor(vault_.write(QStringLiteral("probe"), QStringLiteral("x")));
    if (!s.ok()) {
      QFAIL(qPrintable(QStringLiteral("No usable secret service (%1): start gnome-keyring-daemon "
                                      "--unlock --components=secrets in the session")
                           .arg(s.error())));
    }
    QVERIFY(QCoro::waitFor(vault_.remove(QStringLiteral("probe"))).ok());
  }

  void writeReadReplaceRemove() {
    const QString key = QStringLiteral("entry");
    // A key never written reads back as nullopt, not as an error.
    QCOMPARE(read(vault_, key), std::optional<QString>());
    QVERIFY(QCoro::waitFor(vault_.write(key, QStringLiteral("one"))).ok());
    QCOMPARE(read(vault_, key), std::optional<QString>(QStringLiteral("one")));
    QCOMPARE(lookUp(key), QStringLiteral("one"));
    QVERIFY(QCoro::waitFor(vault_.write(key, QStringLiteral("two"))).ok());
    QCOMPARE(read(vault_, key), std::optional<QString>(QStringLiteral("two")));
    QVERIFY(QCoro::waitFor(vault_.remove(key)).ok());
    QCOMPARE(read(vault_, key), std::optional<QString>());
    QVERIFY(QCoro::waitFor(vault_.remove(key)).ok());  // missing is fine
  }

  void valuesRoundTrip_data() {
    QTest::addColumn<QString>("value");
    // An empty value must read back as a present entry, not as nullopt.
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << QStringLiteral("  padded  ");
    QTest::newRow("non-ASCII") << QString::fromUtf8("пароль 🔑 é");
    QTest::newRow("JSON record") << QStringLiteral("{\"id\":3,\"username\":\"u\",\"password\":\"p\\\"q\"}");
    // A 64 KiB value checks that large entries round-trip whole.
    QTest::newRow("large") << QString(64 * 1024, QLatin1Char('z'));
  }
  void valuesRoundTrip() {
    QFETCH(QString, value);
    QVERIFY(QCoro::waitFor(vault_.write(QStringLiteral("value"), value)).ok());
    KeychainVault other(service_);  // another instance reads what the first stored
    QCOMPARE(read(other, QStringLiteral("value")), std::optional<QString>(value));
    QVERIFY(QCoro::waitFor(vault_.remove(QStringLiteral("value"))).ok());
  }

  void storeOverTheKeyring() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
      // Scoped so that this store is gone before the keyring and the file are checked.
      PreferenceStore store(path, vault_);
      QVERIFY(QCoro::waitFor(store.open()).ok());
      QVERIFY(QCoro::waitFor(store.writeSignIn(QStringLiteral(" a@b.c "), QStringLiteral(" pw "),
                                               QStringLiteral("9")))
                  .ok());
      QVERIFY(QCoro::waitFor(store.writeText(k::kVpnDetails, QStringLiteral("{\"id\":3}"))).ok());
    }
    // The password is stored as Base64 of the bytes typed, spaces kept: " pw " becomes "IHB3IA==".
    QCOMPARE(lookUp(k::kVpnPassword), QString::fromLatin1(QByteArray(" pw ").toBase64()));
    QCOMPARE(lookUp(k::kVpnDetails), QStringLiteral("{\"id\":3}"));
    // Secret keys must not reach the preference file, checked by name fragment.
    QVERIFY(!readBytes(path).contains("vpn_password"));
    QVERIFY(!readBytes(path).contains("vpndetails"));

    PreferenceStore store(path, vault_);
    QVERIFY(QCoro::waitFor(store.open()).ok());
    // Reopening reads the sign-in back: the e-mail trimmed, the password with its spaces.
    QCOMPARE(store.readAccountEmail().value(), std::optional<QString>(QStringLiteral("a@b.c")));
    QCOMPARE(store.readAccountPassword().value(), std::optional<QString>(QStringLiteral(" pw ")));
    // Clearing the store must also delete its keyring entries, as the reads and lookup below
    // confirm.
    QVERIFY(QCoro::waitFor(store.clear()).ok());
    QCOMPARE(read(vault_, k::kVpnPassword), std::optional<QString>());
    QCOMPARE(read(vault_, k::kVpnDetails), std::optional<QString>());
    QCOMPARE(lookUp(k::kVpnPassword), QString());
  }

  void legacySecretsMoveIntoTheKeyring() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    // Secrets left in the plain preference file from an earlier layout, next to an ordinary key.
    QVERIFY(writeBytes(path, "{\"orvalis.vpn_password\":\"cHc=\",\"orvalis.vpndetails\":\"{}\",\"x\":1}"));
    PreferenceStore store(path, vault_);
    QVERIFY(QCoro::waitFor(store.open()).ok());
    QCOMPARE(lookUp(k::kVpnPassword), QStringLiteral("cHc="));
    QCOMPARE(lookUp(k::kVpnDetails), QStringLiteral("{}"));
    // After opening, the file must hold exactly the ordinary key, the secrets rewritten out of it.
    QCOMPARE(readBytes(path), QByteArray("{\"x\":1}"));
    QVERIFY(QCoro::waitFor(store.clear()).ok());
  }

  void entryDeletedBehindOurBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
      PreferenceStore store(path, vault_);
      QVERIFY(QCoro::waitFor(store.open()).ok());
      // Writing through the store leaves a keyring entry for secret-tool to delete below.
      QVERIFY(QCoro::waitFor(store.writeText(k::kVpnPassword, QStringLiteral("cHc="))).ok());
    }
    QProcess tool;  // another program removes the entry
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("server"), service_,
                                               QStringLiteral("user"), k::kVpnPassword});
    QVERIFY(tool.waitForFinished(10000));
    PreferenceStore store(path, vault_);
    QVERIFY(QCoro::waitFor(store.open()).ok());
    // A keyring entry that has vanished reads as absent, and opening still succeeds.
    QVERIFY(!store.readText(k::kVpnPassword));
    QCOMPARE(store.readAccountPassword().value(), std::optional<QString>());
    // Removing the vanished entry must still succeed.
    QVERIFY(QCoro::waitFor(store.remove(k::kVpnPassword)).ok());
  }
};

// No windows are needed, so a core-only application drives the event loop.
QTEST_GUILESS_MAIN(TestKeyringVault)
#include "test_keyring_vault.moc"
