#include <QtTest>

#include "core/engine_commands.h"

using namespace orv;

class EngineCommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void windowsEngineRunsThroughTheShellInItsFolder() {
    const ProcessSpec spec = engineProcess(HostFamily::Windows, QString::fromLatin1(kWindowsEngineDir),
                                           QStringLiteral("C:\\Temp\\1234.ovpn"),
                                           engineAuthArgument(HostFamily::Windows, "C:\\Temp"));
    QCOMPARE(spec.program, QStringLiteral("openvpn"));
    QCOMPARE(spec.arguments, (QStringList{"--config", "C:\\Temp\\1234.ovpn", "--auth-user-pass",
                                          "C:\\Temp\\auth.txt", "--disable-dco"}));
    QCOMPARE(spec.workingDirectory, QStringLiteral("C:\\Program Files\\Orvalis\\data\\bin"));
    QCOMPARE(spec.extraEnvironment.size(), 1);
    QCOMPARE(spec.extraEnvironment.first().first, QStringLiteral("UV_DCO_DISABLED"));
    QCOMPARE(spec.extraEnvironment.first().second, QStringLiteral("1"));
    QVERIFY(spec.throughShell);
  }

  void posixEngineIsNamedByItsFullPath() {
    const ProcessSpec spec = engineProcess(HostFamily::Posix, QStringLiteral("/usr/sbin"),
                                           QStringLiteral("/run/o/7.ovpn"),
                                           engineAuthArgument(HostFamily::Posix, "/run/o"));
    QCOMPARE(spec.program, QStringLiteral("/usr/sbin/openvpn"));
    QCOMPARE(spec.arguments, (QStringList{"--config", "/run/o/7.ovpn", "--auth-user-pass",
                                          "/run/o/auth.txt", "--disable-dco"}));
    QCOMPARE(spec.workingDirectory, QStringLiteral("/usr/sbin"));
    QVERIFY(spec.throughShell);
  }

  void tools_data() {
    QTest::addColumn<int>("family");
    QTest::addColumn<bool>("killer");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shell");
    QTest::newRow("taskkill") << int(HostFamily::Windows) << true << "taskkill"
                              << QStringList{"/F", "/IM", "openvpn.exe"} << true;
    QTest::newRow("pkill") << int(HostFamily::Posix) << true << "pkill"
                           << QStringList{"-x", "openvpn"} << true;
    QTest::newRow("ipconfig") << int(HostFamily::Windows) << false << "ipconfig"
                              << QStringList{"/all"} << false;
    QTest::newRow("ip address") << int(HostFamily::Posix) << false << "ip"
                                << QStringList{"address"} << false;
  }
  void tools() {
    QFETCH(int, family);
    QFETCH(bool, killer);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, shell);
    const auto f = static_cast<HostFamily>(family);
    const ProcessSpec spec = killer ? taskKillerProcess(f) : adapterListerProcess(f);
    QCOMPARE(spec.program, program);
    QCOMPARE(spec.arguments, arguments);
    QCOMPARE(spec.throughShell, shell);
    QVERIFY(spec.extraEnvironment.isEmpty());
  }
};

QTEST_GUILESS_MAIN(EngineCommandsTest)
#include "test_engine_commands.moc"
