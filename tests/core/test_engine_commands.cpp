/*
 * Checks the process descriptions built for the VPN engine and its helper tools on Windows and
 * POSIX hosts. Each description gives the program, arguments, working directory, extra environment
 * and whether a shell runs it. The auth argument comes from engineAuthArgument and is spliced into
 * the engine command, so these tests also fix that auth.txt sits in the folder passed to it.
 */
#include <QtTest>

#include "core/engine_commands.h"

using namespace orv;

class EngineCommandsTest : public QObject {
  Q_OBJECT
 private slots:
  // On Windows the program is the bare name openvpn, and the working directory is the engine
  // folder, so it is found through the shell in that folder. DCO is switched off both by
  // --disable-dco and by UV_DCO_DISABLED=1.
  void windowsEngineRunsThroughTheShellInItsFolder() {
    const ProcessCommand command = engineProcess(
        HostFamily::Windows, QString::fromLatin1(kWindowsEngineDir),
        QStringLiteral("C:\\Temp\\1234.ovpn"), engineAuthArgument(HostFamily::Windows, "C:\\Temp"));
    QCOMPARE(command.program, QStringLiteral("openvpn"));
    QCOMPARE(command.arguments, (QStringList{"--config", "C:\\Temp\\1234.ovpn", "--auth-user-pass",
                                             "C:\\Temp\\auth.txt", "--disable-dco"}));
    QCOMPARE(command.workingDirectory, QStringLiteral("C:\\Program Files\\Orvalis\\data\\bin"));
    QCOMPARE(command.extraEnvironment.size(), 1);
    QCOMPARE(command.extraEnvironment.first().first, QStringLiteral("UV_DCO_DISABLED"));
    QCOMPARE(command.extraEnvironment.first().second, QStringLiteral("1"));
    QVERIFY(command.throughShell);
  }

  // On POSIX the program is the engine folder joined with openvpn, and it still runs through the
  // shell. This test does not check the environment.
  void posixEngineIsNamedByItsFullPath() {
    const ProcessCommand command = engineProcess(HostFamily::Posix, QStringLiteral("/usr/sbin"),
                                                 QStringLiteral("/run/o/7.ovpn"),
                                                 engineAuthArgument(HostFamily::Posix, "/run/o"));
    QCOMPARE(command.program, QStringLiteral("/usr/sbin/openvpn"));
    QCOMPARE(command.arguments, (QStringList{"--config", "/run/o/7.ovpn", "--auth-user-pass",
                                             "/run/o/auth.txt", "--disable-dco"}));
    QCOMPARE(command.workingDirectory, QStringLiteral("/usr/sbin"));
    QVERIFY(command.throughShell);
  }

  void tools_data() {
    // The family is kept as an int in the data table and cast back to HostFamily in tools().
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
    QTest::newRow("ip address") << int(HostFamily::Posix) << false << "ip" << QStringList{"address"}
                                << false;
  }
  // Both killer tools run through a shell, and both adapter listers run directly; none of them
  // adds environment variables.
  void tools() {
    QFETCH(int, family);
    QFETCH(bool, killer);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, shell);
    const auto f = static_cast<HostFamily>(family);
    const ProcessCommand command = killer ? taskKillerProcess(f) : adapterListerProcess(f);
    QCOMPARE(command.program, program);
    QCOMPARE(command.arguments, arguments);
    QCOMPARE(command.throughShell, shell);
    QVERIFY(command.extraEnvironment.isEmpty());
  }
};

QTEST_GUILESS_MAIN(EngineCommandsTest)
#include "test_engine_commands.moc"
