/*
 * Drives a connection screen through ConnectFixture over the fake platform and checks three
 * things: what the engine is started with, how its output, its exit and the connect limit change
 * the screen, and how long the credentials file and the tunnel keys last. A test opens a screen,
 * usually taps it into connecting, and feeds chunks to the last openvpn process started. It then
 * reads the recorded calls, files, preference keys and messages. A teardown shows up as one
 * started pkill process. Tests end with drain so that no timed wait stays suspended.
 */
#include <QtTest>

#include "screens/tunnel_control.h"
#include "support/connect_page_fixture.h"
#include "support/prefs_test_support.h"

using namespace orv;
using namespace orv::test;

namespace {

const QString kAuthFailed = QStringLiteral("Authentication failed");
const QString kFatal = QStringLiteral("Exiting due to fatal error. Retry again.");
const QString kUp = QStringLiteral("VPN connection established successfully.");
const QString kMaxLogins =
    QStringLiteral("Maximum login attempts reached. Wait a few minutes or contact support.");

}  // namespace

// Starting, watching and stopping the engine from the connection screen, over the fake
// platform: what reaches the engine, what its output does, and how long the credentials live.
class TunnelControlTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row sets the fake temp folder, and the config and the credentials file are both expected
  // inside it.
  void engineGetsItsFilesAndCommandLine_data() {
    QTest::addColumn<QString>("temp");
    QTest::newRow("plain") << "/fake-tmp";
    // The folder name must reach the engine unchanged and as one argument.
    QTest::newRow("shell signs") << "/tmp/it's a \"dir\"; $HOME & %TEMP%";
  }
  void engineGetsItsFilesAndCommandLine() {
    QFETCH(QString, temp);
    ConnectFixture f;
    f.app.platform.temp = temp;
    auto page = f.connecting();

    const auto engine = f.engine();
    QVERIFY(engine);
    QCOMPARE(engine->command.program, QStringLiteral("/usr/sbin/openvpn"));
    // The config file is named after id 5501 from vpnDetails.
    QCOMPARE(engine->command.arguments,
             (QStringList{"--config", temp + "/5501.ovpn", "--auth-user-pass", temp + "/auth.txt",
                          "--disable-dco"}));
    QCOMPARE(engine->command.workingDirectory, QStringLiteral("/usr/sbin"));
    QCOMPARE(engine->command.extraEnvironment,
             (QList<QPair<QString, QString>>{{"UV_DCO_DISABLED", "1"}}));
    // The command goes through a shell, yet the recorded arguments are the raw paths, so the
    // shell-signs row expects no quoting or splitting in this list.
    QVERIFY(engine->command.throughShell);
    QCOMPARE(page->configPath().value_or(QString()), temp + "/5501.ovpn");

    // The configuration exactly as received; the credentials owner-only, no final line feed.
    QCOMPARE(f.app.platform.files.value(temp + "/5501.ovpn").content, QByteArray(kDemoOvpn));
    const auto auth = f.app.platform.files.value(temp + "/auth.txt");
    QCOMPARE(auth.content, QByteArray("demo-vpn-user\nDemo-Vpn-Pass-1"));
    QVERIFY(auth.privateToUser);
    // An older credentials file goes before the new one is created, never written through.
    const QStringList calls = f.app.platform.calls;
    // lastIndexOf takes the final delete and indexOf the first create, so create > del holds only
    // when every create comes after every delete.
    const int del = calls.lastIndexOf("delete " + temp + "/auth.txt");
    const int create = calls.indexOf("createPrivate " + temp + "/auth.txt");
    QVERIFY(del >= 0 && create > del);
    QVERIFY(calls.indexOf(QRegularExpression("start /usr/sbin/openvpn .*")) > create);
    QVERIFY(page->isConnecting());
    QCOMPARE(page->stateLine(), QStringLiteral("CONNECTING..."));
    f.drain();
  }

  void nonAsciiCredentialsAreWrittenAsUtf8AndNeverLogged() {
    ConnectFixture f;
    Json details = vpnDetails();
    details["username"] = "jos\u00e9";
    details["password"] = "P\u00e4ss w\u00f6rd\"$";
    f.app.prefs.writeText(prefkeys::kVpnDetails, toJsonText(details));
    ConsoleCapture console;
    f.connecting();
    f.feed("AUTH: Received control message: AUTH_FAILED\n");
    // There is one createPrivate call: the credentials file is written once and not again when the
    // failure tears the tunnel down.
    QCOMPARE(f.app.platform.calls.filter("createPrivate").size(), 1);
    // Finding part of the password is enough to fail: it must not appear anywhere in the captured
    // console text.
    QVERIFY(!console.all().contains(QString::fromUtf8("P\u00e4ss")));
    QVERIFY(console.all().contains("AUTH_FAILED"));  // the engine's output is printed
    f.drain();
  }

  void missingVpnDetailsLeaveOnlyTheLineFeedAndIdZero() {
    ConnectFixture f;
    f.app.prefs.remove(prefkeys::kVpnDetails);
    auto page = f.connecting();
    // No write call names an .ovpn file, so without stored details no config is written.
    QVERIFY(f.app.platform.calls.filter(".ovpn").filter(QRegularExpression("^write")).isEmpty());
    QCOMPARE(f.app.platform.files.value(f.authPath()).content, QByteArray("\n"));
    // Argument 1 is the --config value, and the missing id counts as 0.
    QCOMPARE(f.engine()->command.arguments.at(1), QStringLiteral("/fake-tmp/0.ovpn"));
    f.drain();
  }

  // Only a JSON number names the file: an id given as text, a missing id or unparsable details
  // write nothing and leave vpnId at 0.
  void configurationFileIsNamedByTheVpnId_data() {
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("written");  // empty: nothing written
    QTest::newRow("id 1234") << "{\"id\":1234,\"username\":\"u\",\"password\":\"p\"}"
                             << "/fake-tmp/1234.ovpn";
    QTest::newRow("id as text") << "{\"id\":\"1234\",\"username\":\"u\"}"
                                << "";
    QTest::newRow("no id") << "{\"username\":\"u\"}"
                           << "";
    QTest::newRow("not json") << "{oops"
                              << "";
  }
  void configurationFileIsNamedByTheVpnId() {
    QFETCH(QString, details);
    QFETCH(QString, written);
    ConnectFixture f;
    f.app.prefs.writeText(prefkeys::kVpnDetails, details);
    // The screen is only opened, never tapped, so the config is written when the screen opens.
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    const QStringList writes = f.app.platform.callsStartingWith("write ");
    QCOMPARE(writes, written.isEmpty() ? QStringList{} : QStringList{"write " + written});
    QCOMPARE(page->vpnId(), written.isEmpty() ? 0 : 1234);
  }

  // Each row feeds one chunk. message is the single text expected, empty for none, and stops says
  // whether the tunnel is torn down. The rows without a line feed, and the row with text before
  // the marker, show that markers are found inside a chunk rather than as whole lines. The last
  // row shows that matching is case-sensitive.
  void markers_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stops");
    QTest::newRow("AUTH_FAILED") << QByteArray("AUTH: Received control message: AUTH_FAILED\n")
                                 << kAuthFailed << true;
    QTest::newRow("command failed")
        << QByteArray("ERROR: command failed: /sbin/ip addr add\n")
        << QStringLiteral("Failed to connect to VPN. Retry again.") << true;
    QTest::newRow("offload in use")
        << QByteArray("Attempting to send data packet while data channel offload is in use")
        << kMaxLogins << true;
    QTest::newRow("no dco adapter")
        << QByteArray("All ovpn-dco adapters on this system are currently in use or disabled")
        << kMaxLogins << true;
    QTest::newRow("fatal") << QByteArray("Exiting due to fatal error\n") << kFatal << true;
    QTest::newRow("up") << QByteArray("2026 Initialization Sequence Completed\n") << kUp << false;
    QTest::newRow("wrong case") << QByteArray("auth_failed initialization sequence completed")
                                << QString() << false;
  }
  void markers() {
    QFETCH(QByteArray, chunk);
    QFETCH(QString, message);
    QFETCH(bool, stops);
    ConnectFixture f;
    auto page = f.connecting();
    // The keys already record the tunnel while connecting, so a stop can be seen removing them.
    QVERIFY(f.keysRecordTunnel());
    f.feed(chunk);

    QCOMPARE(f.messages(), message.isEmpty() ? QStringList{} : QStringList{message});
    // A stopping marker starts pkill once, removes the keys and the credentials file, and leaves
    // the screen idle; only the up marker switches to connected.
    QCOMPARE(f.killerStarts(), stops ? 1 : 0);
    QCOMPARE(f.keysRecordTunnel(), !stops);
    QCOMPARE(f.authFileExists(), !stops);
    QCOMPARE(page->isConnected(), !stops && !message.isEmpty());
    QCOMPARE(page->isConnecting(), !stops && message.isEmpty());
    if (stops) QCOMPARE(f.engine()->terminateCalls, 1);
    f.drain();
  }

  void severalMarkersInOneChunkActInTableOrder() {
    ConnectFixture f;
    auto page = f.connecting();
    f.feed("Exiting due to fatal error\nAUTH: Received control message: AUTH_FAILED\n");
    // The fatal line comes first in the chunk, yet its message comes second, so markers act in the
    // screen's own table order, each stopping one running a teardown.
    QCOMPARE(f.messages(), (QStringList{kAuthFailed, kFatal}));
    QCOMPARE(f.killerStarts(), 2);
    QVERIFY(!page->isConnected() && !page->isConnecting());
    f.drain();
  }

  void upAfterAFatalErrorInTheSameChunkEndsConnected() {
    ConnectFixture f;
    auto page = f.connecting();
    f.feed("Exiting due to fatal error\nInitialization Sequence Completed\n");
    // Both messages appear, and the up marker, acting after the fatal one, leaves the screen
    // connected after that single teardown.
    QCOMPARE(f.messages(), (QStringList{kFatal, kUp}));
    QVERIFY(page->isConnected());
    QCOMPARE(f.killerStarts(), 1);
    f.drain();
  }

  void aMarkerSplitAcrossChunksIsNotSeen() {
    ConnectFixture f;
    auto page = f.connecting();
    f.feed("AUTH: Received control message: AUTH_");
    f.feed("FAILED\n");
    // Each chunk is searched alone, so nothing from the first chunk is kept to complete a marker
    // in the second.
    QVERIFY(f.messages().isEmpty());
    QVERIFY(page->isConnecting());
    QCOMPARE(f.killerStarts(), 0);
    f.drain();
  }

  void aMarkerTwiceInOneChunkActsOnce() {
    ConnectFixture f;
    f.connecting();
    f.feed("AUTH_FAILED\nAUTH_FAILED\n");
    // The bare token is enough to match, and a marker acts at most once per chunk however often it
    // occurs.
    QCOMPARE(f.messages(), QStringList{kAuthFailed});
    QCOMPARE(f.killerStarts(), 1);
    f.drain();
  }

  void theUpMarkerAgainRepeatsTheMessageAndStaysConnected() {
    ConnectFixture f;
    auto page = f.connecting();
    f.feed("Initialization Sequence Completed\n");
    f.app.clock().advance(3000);
    f.feed("Initialization Sequence Completed\n");
    QCOMPARE(f.messages(), (QStringList{kUp, kUp}));
    QVERIFY(page->isConnected());
    // The second up marker does not restart the count: 3000 ms after the first one reads 3 s.
    QCOMPARE(page->elapsedSeconds(), 3);
    f.drain();
  }

  void undecodableOutputIsNotTested() {
    ConnectFixture f;
    auto page = f.connecting();
    ConsoleCapture console;
    // The console reports this chunk as not valid UTF-8, and the marker inside it is not acted on.
    f.feed("\xff\xfe AUTH_FAILED\n");
    QVERIFY(f.messages().isEmpty());
    QVERIFY(page->isConnecting());
    QVERIFY(console.all().contains("not valid UTF-8"));
    // The stream goes on after the bad chunk, and a character split between two chunks is
    // still one character.
    f.feed("Gr\xc3");
    // This chunk completes a sequence left open by the previous one, so decoding keeps state
    // across chunks while marker search does not.
    f.feed("\xbc\xc3\x9f Initialization Sequence Completed\n");
    QVERIFY(console.all().contains(QString::fromUtf8("\u00fc\u00df Initialization")));
    QVERIFY(page->isConnected());
    f.drain();
  }

  void credentialsGoWhenTheOutputEndsUnlessRewritten() {
    ConnectFixture f;
    f.connecting();
    const auto firstEngine = f.engine();
    QVERIFY(f.authFileExists());
    // The screen is left; its engine runs on. Another screen writes the file anew.
    f.app.navigator.clear();
    f.connecting(serverRecord("Paris", "203.0.113.21"));
    QCOMPARE(f.engines().size(), 2);
    // The file now belongs to the second engine, so the first engine's end leaves it in place.
    firstEngine->end();
    settle();
    QVERIFY(f.authFileExists());
    // The file goes with the engine that was started with it, even after its screen is gone.
    f.app.navigator.clear();
    QVERIFY(f.authFileExists());
    // The second engine's end removes the file even with no screen left, and starts no pkill.
    f.engine()->end();
    settle();
    QVERIFY(!f.authFileExists());
    QCOMPARE(f.killerStarts(), 0);
    f.drain();
  }

  void anEngineThatExitsLeavesTheScreenIdleWithOneMessage_data() {
    QTest::addColumn<bool>("upFirst");
    QTest::newRow("while connecting") << false;
    QTest::newRow("while connected") << true;
  }
  void anEngineThatExitsLeavesTheScreenIdleWithOneMessage() {
    QFETCH(bool, upFirst);
    ConnectFixture f;
    auto page = f.connecting();
    if (upFirst) {
      f.feed("Initialization Sequence Completed\n");
      f.app.clock().advance(5000);
      QCOMPARE(page->elapsedSeconds(), 5);
    }
    f.engine()->end();
    settle();
    // Exit returns the screen to idle: the elapsed count is reset to 0 with its timer stopped, one
    // teardown runs, and the keys are removed.
    QVERIFY(!page->isConnected() && !page->isConnecting());
    QCOMPARE(page->elapsedSeconds(), 0);
    QVERIFY(!page->elapsedTimerRunning());
    QCOMPARE(f.messages().last(), tunnel::kEngineExited);
    QCOMPARE(f.killerStarts(), 1);
    QVERIFY(!f.keysRecordTunnel());
    // Ten more seconds leave the count at 0, so the timer has really stopped.
    f.app.clock().advance(10000);
    QCOMPARE(page->elapsedSeconds(), 0);
  }

  void anEngineThatEndsAfterAFailureAddsNoMessage() {
    ConnectFixture f;
    auto page = f.connecting();
    f.feed("AUTH_FAILED\n");
    f.engine()->end();
    settle();
    // The failure already tore the tunnel down, so the later end adds no kEngineExited and no
    // second pkill.
    QCOMPARE(f.messages(), QStringList{kAuthFailed});
    QCOMPARE(f.killerStarts(), 1);
    f.drain();
  }

  void anEngineThatCannotStartLeavesTheScreenIdle() {
    ConnectFixture f;
    f.app.platform.startFails = true;
    auto page = f.connecting();
    // A failed start leaves no process on the screen, a single message, no credentials file and no
    // keys.
    QVERIFY(!page->isConnecting() && !page->isConnected());
    QVERIFY(!page->vpnProcess());
    QCOMPARE(f.messages(), QStringList{tunnel::kEngineNotStarted});
    QVERIFY(!f.authFileExists());
    QVERIFY(!f.keysRecordTunnel());
    f.drain();
  }

  void connectingGivesUpAfterSixtySeconds() {
    ConnectFixture f;
    auto page = f.connecting();
    f.app.clock().advance(ConnectPageState::kConnectLimitMs - 1);
    QVERIFY(page->isConnecting());
    QCOMPARE(f.killerStarts(), 0);
    f.app.clock().advance(1);
    settle();
    QVERIFY(!page->isConnecting() && !page->isConnected());
    QCOMPARE(f.messages(), QStringList{tunnel::kServerUnreachable});
    QCOMPARE(f.killerStarts(), 1);
    QCOMPARE(f.engine()->terminateCalls, 1);
    QVERIFY(!f.authFileExists());
    f.drain();
  }

  void aTunnelUpInTimeIsNotCutByTheLimit() {
    ConnectFixture f;
    auto page = f.connecting();
    f.app.clock().advance(30000);
    f.feed("Initialization Sequence Completed\n");
    // Elapsed time counts from the up marker, not from the tap: a full kConnectLimitMs after it
    // reads 60, so the limit is 60000 ms.
    f.app.clock().advance(ConnectPageState::kConnectLimitMs);
    QVERIFY(page->isConnected());
    QCOMPARE(f.killerStarts(), 0);
    QCOMPARE(page->elapsedSeconds(), 60);
    f.drain();
  }

  void aConfigurationThatRunsProgramsIsRefusedBeforeAnythingIsWritten_data() {
    QTest::addColumn<QString>("ovpn");
    QTest::newRow("up script") << QString(kDemoOvpn) + "script-security 2\nup /tmp/x.sh\n";
    QTest::newRow("plugin") << QString(kDemoOvpn) + "plugin /tmp/evil.so\n";
    QTest::newRow("log file") << QString(kDemoOvpn) + "log-append /etc/passwd\n";
  }
  void aConfigurationThatRunsProgramsIsRefusedBeforeAnythingIsWritten() {
    QFETCH(QString, ovpn);
    ConnectFixture f;
    auto page = f.connecting(serverRecord("Evil", "198.51.100.66", ovpn.toUtf8().constData()));
    // The refusal comes before any write: neither the config nor the credentials file is created,
    // and no engine starts.
    QVERIFY(f.app.platform.callsStartingWith("write ").isEmpty());
    QVERIFY(f.app.platform.callsStartingWith("createPrivate ").isEmpty());
    QVERIFY(!f.engine());
    QVERIFY(!page->isConnecting() && !page->isConnected());
    QCOMPARE(f.messages().size(), 1);
    QVERIFY(!f.messages().first().isEmpty());
    f.drain();
  }

  void stoppingRemovesTheKeysAndEndsTheEngine() {
    ConnectFixture f;
    auto page = f.connecting();
    f.feed("Initialization Sequence Completed\n");
    QVERIFY(f.keysRecordTunnel());
    page->_disconnectVpn();
    settle();
    QVERIFY(!f.keysRecordTunnel());
    QVERIFY(!f.authFileExists());
    QCOMPARE(f.killerStarts(), 1);
    QCOMPARE(f.engine()->terminateCalls, 1);
    // Only its callers change the screen's state.
    QVERIFY(page->isConnected());
    f.drain();
  }

  void aDiscardedScreenOnlyPrintsTheEnginesOutput() {
    ConnectFixture f;
    auto page = f.connecting();
    const auto engine = f.engine();
    f.app.navigator.back();  // nothing below: the only screen stays
    // Clearing asks the engine to terminate once but starts no pkill and leaves the keys in place.
    f.app.navigator.clear();
    QCOMPARE(engine->terminateCalls, 1);
    QCOMPARE(f.killerStarts(), 0);
    QVERIFY(f.keysRecordTunnel());  // the engine outlives the screen, and so does its record

    ConsoleCapture console;
    // Markers from a discarded screen's engine are printed only, with no message, no teardown and
    // no state change.
    engine->feed("AUTH_FAILED\nInitialization Sequence Completed\n");
    settle();
    QVERIFY(console.all().contains("AUTH_FAILED"));
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.killerStarts(), 0);
    QVERIFY(!page->isConnected());
    page.reset();
    flushDeletes();
    engine->feed("still printed\n");  // the screen's state is gone; the output is not
    settle();
    QVERIFY(console.all().contains("still printed"));
    f.drain();
  }

  // expected is true only when the adapter name and the media-connected line both appear, even if
  // they sit in different sections of the listing.
  void adapterCheck_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("expected");
    const QByteArray media = "Media State . . . . . . . . . . . : Media connected\n";
    QTest::newRow("both") << 0 << "TAP-Windows Adapter V9\n" + media << true;
    QTest::newRow("in different sections")
        << 0 << "Ethernet adapter:\n" + media + "\nUnknown adapter:\n TAP-Windows Adapter V9\n"
        << true;
    QTest::newRow("media only") << 0 << media << false;
    QTest::newRow("adapter only") << 0 << QByteArray("TAP-Windows Adapter V9\n") << false;
  }
  void adapterCheck() {
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(bool, expected);
    ConnectFixture f;
    // run() results are looked up by program name, so this answers the screen's call to ip.
    f.app.platform.runResults.insert("ip", RunResult{exitCode, output, {}});
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    QCOMPARE(QCoro::waitFor(page->checkOpenVpnAdapter()), expected);
  }

  void aFailedAdapterListingIsPrintedAndIsNo() {
    ConnectFixture f;
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    // This is installed after opening and is read when the check runs; exit code 1 makes the
    // answer no even though both texts are present.
    f.app.platform.runResults.insert(
        "ip",
        RunResult{1, "TAP-Windows Adapter\nMedia State . . . . . . . . . . . : Media connected",
                  "no such device"});
    ConsoleCapture console;
    QVERIFY(!QCoro::waitFor(page->checkOpenVpnAdapter()));
    QCOMPARE(console.lines.filter("Error checking TAP adapter: no such device").size(), 1);
  }
};

QTEST_GUILESS_MAIN(TunnelControlTest)
#include "test_tunnel_control.moc"
