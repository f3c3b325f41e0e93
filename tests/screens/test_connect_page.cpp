/*
 * Exercises the connection screen's state over the fake platform and fake clock that
 * ConnectFixture provides. Covered are duration formatting, the connect and disconnect sequences
 * with their two-second waits, what the screen restores from the stored tunnel keys when it opens,
 * the recent and smart-location cards, the menu, logout and the support link. Time moves only
 * through the clock's advance, and queued work runs on settle. f.feed hands engine output to the
 * screen, which treats the line "Initialization Sequence Completed" as the tunnel being up. Tests
 * that start an engine end with f.drain().
 */
#include <QtTest>

#include "app/pages.h"
#include "screens/placeholder_screen.h"
#include "support/connect_page_fixture.h"
#include "support/prefs_test_support.h"

using namespace orv;
using namespace orv::test;

namespace {

const QString kDisconnecting = QStringLiteral("Disconnecting...");
const QString kDisconnected = QStringLiteral("Disconnected from VPN");
// The fixture's clock starts at this time in milliseconds, so a start time stored relative to it
// yields exact elapsed values.
const qint64 kNow = 1'700'000'000'000;

// Each route pushes a placeholder screen carrying the route's name, which is what describe()
// lists. The lambda captures the AppContext by reference, so that context must outlive the
// navigator's use of the route.
void registerPlaceholders(Navigator& nav, AppContext& app) {
  for (const char* route : {"/login", "/dashboard", "/settings"}) {
    const QString name = QString::fromLatin1(route);
    nav.registerRoute(
        name, [&app, name] { return ScreenState::create<PlaceholderScreenState>(app, name); });
  }
}

// Server records are stored as JSON text, so stored keys are compared against the same
// serialisation.
QString recordText(const Json& record) { return toJsonText(record); }

}  // namespace

// The connection screen's sequences and what it restores when it opens, over the fake
// platform and the fake clock.
class ConnectPageTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Installs the builder the app uses for connection screens, so a screen opened from within
    // another one, as the smart-location switch does, is a real ConnectPageState.
    setConnectPageFactory([](AppContext& app, Json server, bool connectOnOpen) {
      return ScreenState::create<ConnectPageState>(app, std::move(server), connectOnOpen);
    });
  }

  void formatDuration_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0:00:00";
    QTest::newRow("59 s") << qint64(59) << "0:00:59";
    QTest::newRow("61 s") << qint64(61) << "0:01:01";
    QTest::newRow("10 min") << qint64(600) << "0:10:00";
    QTest::newRow("1 h") << qint64(3600) << "1:00:00";
    QTest::newRow("10 h") << qint64(36000) << "10:00:00";
    QTest::newRow("25:01:01") << qint64(25 * 3600 + 61) << "25:01:01";
    // The hour part takes the sign: -1 h plus 59:55 is -3600 + 3595 = -5 s.
    QTest::newRow("minus 5 s") << qint64(-5) << "-1:59:55";
  }
  void formatDuration() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    ConnectFixture f;
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    QCOMPARE(page->_formatDuration(seconds), text);
  }

  void showsTheServerOnceTheFirstFrameIsDrawn() {
    ConnectFixture f;
    Json server = serverRecord("Berlin", "203.0.113.11");
    auto page = ScreenState::create<ConnectPageState>(f.app.ctx, server, false);
    f.app.navigator.push(page);
    settle();
    // Until firstFrameShown runs, the screen shows the fallback name instead of the record's.
    QCOMPARE(page->serverName(), QStringLiteral("Unnamed Server"));
    // The configuration is written before the first frame.
    QCOMPARE(f.app.platform.callsStartingWith("write "), QStringList{"write /fake-tmp/5501.ovpn"});
    page->firstFrameShown();
    QCOMPARE(page->serverName(), QStringLiteral("Berlin"));
    QCOMPARE(page->serverIp(), QStringLiteral("203.0.113.11"));
    QCOMPARE(page->stateLine(), QStringLiteral("TAP TO CONNECT"));
  }

  void aRecordWithoutNameOrIpShowsTheFallbacks() {
    ConnectFixture f;
    auto page = f.open(Json{{"ovpn", kDemoOvpn}});
    QCOMPARE(page->serverName(), QStringLiteral("Unnamed Server"));
    QCOMPARE(page->serverIp(), QStringLiteral("Unknown IP"));
  }

  void connectRecordsTheAttemptAndCountsOnlyWhileUp() {
    ConnectFixture f;
    const Json server = serverRecord("Berlin", "203.0.113.11");
    auto page = f.open(server);
    // With nothing stored, the recent card starts with the fallback name.
    QCOMPARE(page->recentName(), QStringLiteral("Unnamed Server"));  // no earlier connection
    page->tapControl();
    settle();
    QVERIFY(page->isConnecting());
    QCOMPARE(f.app.prefs.readText(prefkeys::kVpnConnected), QStringLiteral("true"));
    // The stored start is the clock's time at the tap, here kNow.
    QCOMPARE(f.app.prefs.readInt(prefkeys::kVpnConnectedTime), kNow);
    QCOMPARE(f.app.prefs.readText(prefkeys::kVpnServer), recordText(server));
    QCOMPARE(f.app.prefs.readText(prefkeys::kRecentServer), recordText(server));
    QCOMPARE(page->recentTime()->toMSecsSinceEpoch(), kNow);
    // The card's time is local time, not UTC.
    QCOMPARE(page->recentTime()->timeSpec(), Qt::LocalTime);
    // The card stands for this attempt now, not for what the screen found when it opened.
    QCOMPARE(page->recentName(), QStringLiteral("Berlin"));
    QCOMPARE(page->recentIp(), QStringLiteral("203.0.113.11"));
    QCOMPARE(page->recentFlagSource(), QStringLiteral("https://flags.example/de.png"));

    f.app.clock().advance(4000);
    // Four seconds pass while connecting, but elapsed stays 0 because only an up tunnel is
    // counted.
    QCOMPARE(page->elapsedSeconds(), 0);  // the timer runs, but only a tunnel that is up counts
    // Counting starts at this line, so 61 s later it reads 0:01:01 and the earlier 4 s are not
    // included.
    f.feed("Initialization Sequence Completed\n");
    QCOMPARE(page->stateLine(), QStringLiteral("TAP TO DISCONNECT"));
    f.app.clock().advance(61'000);
    QCOMPARE(page->elapsedText(), QStringLiteral("0:01:01"));
    f.drain();
  }

  void aTapWhileConnectingDoesNothing() {
    ConnectFixture f;
    auto page = f.connecting();
    page->tapControl();
    settle();
    // The tap made while connecting starts no second engine and shows no message.
    QCOMPARE(f.engines().size(), 1);
    QVERIFY(f.app.messenger.shown().isEmpty());
    QVERIFY(page->isConnecting());
    f.drain();
  }

  void disconnectTapStopsAtOnceAndConfirmsTwoSecondsLater() {
    ConnectFixture f;
    auto page = f.connecting();
    f.feed("Initialization Sequence Completed\n");
    // Ten seconds pass so the connect success message is gone and the next message is the
    // disconnect's.
    f.app.clock().advance(10'000);  // the success message has gone
    page->tapControl();
    settle();
    QCOMPARE(f.app.messenger.text(), kDisconnecting);
    QVERIFY(!page->isConnected() && !page->isConnecting());
    QCOMPARE(page->elapsedSeconds(), 0);
    QVERIFY(!page->elapsedTimerRunning());
    // The tap at once clears the tunnel keys, starts the killer once and calls terminate once on
    // the engine.
    QVERIFY(!f.keysRecordTunnel());
    QCOMPARE(f.killerStarts(), 1);
    QCOMPARE(f.engine()->terminateCalls, 1);

    // Something records a tunnel again during the wait: the second removal clears it.
    f.app.prefs.writeText(prefkeys::kVpnConnected, "true");
    f.app.clock().advance(1999);
    QVERIFY(!f.app.messenger.queued().contains(kDisconnected));
    f.app.clock().advance(1);
    // At 2000 ms the confirmation is only queued. "Disconnecting..." appeared at the tap and holds
    // the screen until 4000 ms.
    QCOMPARE(f.app.messenger.queued(), QStringList{kDisconnected});
    QVERIFY(!f.keysRecordTunnel());
    f.app.clock().advance(2000);  // shows when the first message's 4 seconds are over
    QCOMPARE(f.app.messenger.text(), kDisconnected);
  }

  void connectOnOpenStopsFirstAndConnectsTwoSecondsLater() {
    ConnectFixture f;
    // Keys that name this very server: a screen opened to connect does not restore them.
    const Json server = serverRecord("Berlin", "203.0.113.11");
    f.app.prefs.writeText(prefkeys::kVpnConnected, "true");
    f.app.prefs.writeText(prefkeys::kVpnServer, recordText(server));
    f.app.prefs.writeInt(prefkeys::kVpnConnectedTime, kNow - 60'000);
    auto page = f.open(server, true);

    // A screen opened to connect first disconnects: it shows the message, starts the killer and
    // clears the stored keys, even though they name this same server.
    QCOMPARE(f.app.messenger.text(), kDisconnecting);
    QCOMPARE(f.killerStarts(), 1);
    QVERIFY(!f.keysRecordTunnel());
    QVERIFY(!page->isConnected());
    QVERIFY(!f.engine());
    // The engine starts only once the full two seconds have passed.
    f.app.clock().advance(1999);
    QVERIFY(!f.engine());
    f.app.clock().advance(1);
    settle();
    QVERIFY(f.engine());
    QVERIFY(page->isConnecting());
    QCOMPARE(f.app.messenger.queued(), QStringList{kDisconnected});
    // The disconnect's second removal came first; the connect's keys stay.
    QCOMPARE(f.app.prefs.readInt(prefkeys::kVpnConnectedTime), kNow + 2000);
    f.drain();
  }

  void aTapDuringTheConnectOnOpenWaitConnectsOnce() {
    ConnectFixture f;
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"), true);
    f.app.clock().advance(1000);
    // A tap one second into the wait starts the engine early. When the wait ends at two seconds,
    // the pending connect must not start another engine.
    page->tapControl();
    settle();
    QCOMPARE(f.engines().size(), 1);
    f.app.clock().advance(1000);
    settle();
    QCOMPARE(f.engines().size(), 1);
    QVERIFY(page->isConnecting());
    f.drain();
  }

  void leavingDuringTheConnectOnOpenWaitConnectsNothing() {
    ConnectFixture f;
    registerPlaceholders(f.app.navigator, f.app.ctx);
    f.app.navigator.push("/dashboard");
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"), true);
    f.app.clock().advance(1000);
    // The screen is left after one second and the page is released. Five seconds later there is no
    // engine and no confirmation, because the pending steps found their screen gone.
    f.app.navigator.back();
    QCOMPARE(f.app.navigator.describe(), QStringList{"/dashboard"});
    page.reset();
    f.app.clock().advance(5000);
    settle();
    QVERIFY(!f.engine());
    QVERIFY(!f.app.messenger.shown().contains(kDisconnected));
    QVERIFY(!f.app.messenger.queued().contains(kDisconnected));
  }

  void leavingADisconnectWaitSkipsTheConfirmation() {
    ConnectFixture f;
    registerPlaceholders(f.app.navigator, f.app.ctx);
    f.app.navigator.push("/dashboard");
    auto page = f.connecting();
    f.feed("Initialization Sequence Completed\n");
    page->tapControl();
    f.app.navigator.back();
    page.reset();
    flushDeletes();
    // After leaving, the second removal is skipped too, so a key written by some later attempt
    // stays.
    f.app.prefs.writeText(prefkeys::kVpnConnected, "true");  // a new attempt, elsewhere
    f.app.clock().advance(10'000);
    settle();
    QVERIFY(!f.app.messenger.shown().contains(kDisconnected));
    QCOMPARE(f.app.prefs.readText(prefkeys::kVpnConnected), QStringLiteral("true"));
  }

  void leavingTheScreenEndsOnlyTheShell() {
    ConnectFixture f;
    registerPlaceholders(f.app.navigator, f.app.ctx);
    f.app.navigator.push("/dashboard");
    auto page = f.connecting();
    f.feed("Initialization Sequence Completed\n");
    // Leaving while connected calls terminate once on the started process but starts no killer and
    // keeps the keys, so the tunnel stays recorded as up.
    f.app.navigator.back();
    QCOMPARE(f.engine()->terminateCalls, 1);
    QCOMPARE(f.killerStarts(), 0);
    QVERIFY(!page->isConnected());
    QVERIFY(!page->elapsedTimerRunning());
    QCOMPARE(f.app.prefs.readText(prefkeys::kVpnConnected), QStringLiteral("true"));
    QVERIFY(f.authFileExists());  // goes when the engine's output ends
  }

  void restore_data() {
    QTest::addColumn<QString>("screenIp");     // empty: the record has no "IP"
    QTest::addColumn<QString>("tunnelIp");     // empty: the record has no "IP"
    QTest::addColumn<qint64>("startedAgoMs");  // -1: no stored start time
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("elapsed");
    QTest::addColumn<bool>("ticking");
    // 90.5 s ago shows 0:01:30 because elapsed is counted in whole seconds.
    QTest::newRow("same server, 90 s ago")
        << "203.0.113.11"
        << "203.0.113.11" << qint64(90'500) << true << "0:01:30" << true;
    // Without a stored start, the tunnel shows as connected at 0:00:00 and no timer runs.
    QTest::newRow("same server, no time")
        << "203.0.113.11"
        << "203.0.113.11" << qint64(-1) << true << "0:00:00" << false;
    // A start 5 s ahead of now counts from -5 s and ticks up.
    QTest::newRow("start in the future")
        << "203.0.113.11"
        << "203.0.113.11" << qint64(-5000) << true << "-1:59:55" << true;
    // A tunnel to another IP leaves this screen disconnected.
    QTest::newRow("other server") << "203.0.113.11"
                                  << "203.0.113.21" << qint64(90'000) << false << "0:00:00"
                                  << false;
    // Two records that both lack an IP count as the same server.
    QTest::newRow("both without IP") << ""
                                     << "" << qint64(1000) << true << "0:00:01" << true;
  }
  void restore() {
    QFETCH(QString, screenIp);
    QFETCH(QString, tunnelIp);
    QFETCH(qint64, startedAgoMs);
    QFETCH(bool, connected);
    QFETCH(QString, elapsed);
    QFETCH(bool, ticking);
    ConnectFixture f;
    Json screen = serverRecord("Berlin", screenIp.toUtf8().constData());
    Json tunnel = serverRecord("Tunnel", tunnelIp.toUtf8().constData());
    // serverRecord was given an empty IP; erasing the key makes the field absent rather than
    // empty.
    if (screenIp.isEmpty()) screen.erase("IP");
    if (tunnelIp.isEmpty()) tunnel.erase("IP");
    f.app.prefs.writeText(prefkeys::kVpnConnected, "true");
    f.app.prefs.writeText(prefkeys::kVpnServer, recordText(tunnel));
    f.app.prefs.writeText(prefkeys::kRecentServer, recordText(tunnel));
    if (startedAgoMs != -1) f.app.prefs.writeInt(prefkeys::kVpnConnectedTime, kNow - startedAgoMs);
    f.app.clock().setNow(kNow);

    auto page = f.open(screen);
    QCOMPARE(page->isConnected(), connected);
    QVERIFY(!page->isConnecting());
    QCOMPARE(page->elapsedText(), elapsed);
    QCOMPARE(page->elapsedTimerRunning(), ticking);
    // A restored tunnel is only shown; no engine is started for it.
    QVERIFY(!f.engine());  // an earlier screen's tunnel is shown, not started again
    if (ticking) {
      const qint64 before = page->elapsedSeconds();
      f.app.clock().advance(3000);
      QCOMPARE(page->elapsedSeconds(), before + 3);
    }
    if (connected && startedAgoMs != -1) {
      // The card names the recorded tunnel and remembers it for the next start.
      QCOMPARE(page->recentIp(), tunnelIp.isEmpty() ? QStringLiteral("Unknown IP") : tunnelIp);
      QCOMPARE(page->recentTime()->toMSecsSinceEpoch(), kNow - startedAgoMs);
      // The stored card is rewritten from the tunnel record as Name, IP and Flag, with "Unknown
      // IP" when the record has no IP.
      const Json card = parseJson(*f.app.prefs.readText(prefkeys::kRecentConnectedServer)).value();
      QCOMPARE(QString::fromStdString(card.dump()),
               QStringLiteral(
                   "{\"Name\":\"Tunnel\",\"IP\":\"%1\",\"Flag\":\"https://flags.example/de.png\"}")
                   .arg(tunnelIp.isEmpty() ? QStringLiteral("Unknown IP") : tunnelIp));
    }
  }

  void aStoredTunnelCardFromAnEarlierRunIsTheSourceOfTheRememberedCard() {
    ConnectFixture f;
    const Json server = serverRecord("Berlin", "203.0.113.11");
    f.app.prefs.writeText(prefkeys::kVpnConnected, "true");
    f.app.prefs.writeText(prefkeys::kVpnServer, recordText(server));
    f.app.prefs.writeText(prefkeys::kRecentServer, recordText(serverRecord("Paris", "1.1.1.1")));
    f.app.prefs.writeInt(prefkeys::kVpnConnectedTime, kNow - 1000);
    f.app.prefs.writeText(prefkeys::kRecentConnectedServer,
                          "{\"Name\":\"Old\",\"IP\":\"9.9.9.9\",\"Flag\":\"https://f/x.png\"}");
    auto page = f.open(server);
    // The stored card takes its name from the recent-server key, Paris, but keeps the IP and flag
    // from the earlier run's card.
    QCOMPARE(
        *f.app.prefs.readText(prefkeys::kRecentConnectedServer),
        QStringLiteral("{\"Name\":\"Paris\",\"IP\":\"9.9.9.9\",\"Flag\":\"https://f/x.png\"}"));
    // What the card shows is the tunnel itself.
    QCOMPARE(page->recentName(), QStringLiteral("Paris"));
    QCOMPARE(page->recentIp(), QStringLiteral("203.0.113.11"));
    QCOMPARE(page->recentFlagSource(), QStringLiteral("https://flags.example/de.png"));
  }

  void recentCard_data() {
    QTest::addColumn<QString>("recentServer");     // empty: absent
    QTest::addColumn<QString>("recentConnected");  // empty: absent
    QTest::addColumn<bool>("hasRecent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ip");
    // Without a stored connected card there is no recent entry, but the name still comes from the
    // recent-server key when that key exists.
    QTest::newRow("nothing stored") << ""
                                    << "" << false << "Unnamed Server"
                                    << "Unknown IP";
    QTest::newRow("recent server only") << "{\"Name\":\"Paris\",\"IP\":\"1.1.1.1\",\"Flag\":\"x\"}"
                                        << "" << false << "Paris"
                                        << "Unknown IP";
    QTest::newRow("both") << "{\"Name\":\"Paris\",\"IP\":\"1.1.1.1\"}"
                          << "{\"Name\":\"Old\",\"IP\":\"9.9.9.9\",\"Flag\":\"https://f/x.png\"}"
                          << true << "Paris"
                          << "9.9.9.9";
    // A card without an IP counts as no recent entry.
    QTest::newRow("card without IP") << "{\"Name\":\"Paris\"}"
                                     << "{\"Name\":\"Old\"}" << false << "Paris"
                                     << "Unknown IP";
  }
  void recentCard() {
    QFETCH(QString, recentServer);
    QFETCH(QString, recentConnected);
    QFETCH(bool, hasRecent);
    QFETCH(QString, name);
    QFETCH(QString, ip);
    ConnectFixture f;
    if (!recentServer.isEmpty()) f.app.prefs.writeText(prefkeys::kRecentServer, recentServer);
    if (!recentConnected.isEmpty())
      f.app.prefs.writeText(prefkeys::kRecentConnectedServer, recentConnected);
    // When there is a recent entry, its time is the clock's time when the screen opened, kNow +
    // 777.
    f.app.clock().setNow(kNow + 777);
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    QCOMPARE(page->hasRecent(), hasRecent);
    QCOMPARE(page->recentName(), name);
    QCOMPARE(page->recentIp(), ip);
    if (hasRecent) QCOMPARE(page->recentTime()->toMSecsSinceEpoch(), kNow + 777);
    if (recentServer.isEmpty()) QCOMPARE(page->recentFlagSource(), QString());  // the icon
  }

  void smartPick_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");  // empty: none
    // Values that are not lists, and list entries that are not objects, are skipped, which leaves
    // Zurich as the only candidate. The flag is lower-cased for display but stored exactly as
    // given.
    QTest::newRow("skips what is not a server")
        << "{\"A\":[],\"B\":\"x\",\"C\":[1,\"s\",{\"Name\":\"Zurich\",\"IP\":\"1.2.3.4\",\"Flag\":"
           "\"HTTPS://F/CH.PNG\"}]}"
        << "Zurich";
    // No servers, a value that is not an object, or unparsable text all mean no pick and no smart
    // key written.
    QTest::newRow("empty lists only") << "{\"A\":[],\"B\":[]}"
                                      << "";
    QTest::newRow("not an object") << "[{\"Name\":\"Zurich\"}]"
                                   << "";
    QTest::newRow("not JSON") << "{"
                              << "";
  }
  void smartPick() {
    QFETCH(QString, stored);
    QFETCH(QString, name);
    ConnectFixture f;
    f.app.prefs.writeText(prefkeys::kServersByCountry, stored);
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    QCOMPARE(page->smartName(), name);
    if (name.isEmpty()) {
      QVERIFY(!f.app.prefs.readText(prefkeys::kSmartServer));
      return;
    }
    QCOMPARE(page->smartIp(), QStringLiteral("1.2.3.4"));
    QCOMPARE(page->smartFlag(), QStringLiteral("https://f/ch.png"));
    QCOMPARE(
        *f.app.prefs.readText(prefkeys::kSmartServer),
        QStringLiteral("{\"Name\":\"Zurich\",\"IP\":\"1.2.3.4\",\"Flag\":\"HTTPS://F/CH.PNG\"}"));
  }

  void everyServerCanBeTheSmartPick() {
    ConnectFixture f;
    f.app.prefs.writeText(
        prefkeys::kServersByCountry,
        "{\"A\":[{\"Name\":\"a1\"},{\"Name\":\"a2\"}],\"B\":[{\"Name\":\"b1\"}]}");
    QSet<QString> seen;
    // The pick is random across all countries. The loop opens screens until all three servers have
    // been seen, at most 60 times.
    for (int i = 0; i < 60 && seen.size() < 3; ++i) {
      auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
      seen.insert(page->smartName());
    }
    QCOMPARE(seen, (QSet<QString>{"a1", "a2", "b1"}));
  }

  void smartLocationTap_data() {
    QTest::addColumn<QString>("smartIp");
    QTest::addColumn<bool>("screenHasIp");
    QTest::addColumn<bool>("dialog");
    // The dialog appears only when the smart server differs from this screen's. An absent IP on
    // the screen differs even from an empty smart IP.
    QTest::newRow("other server") << "1.2.3.4" << true << true;
    QTest::newRow("same IP") << "203.0.113.11" << true << false;
    QTest::newRow("screen record without IP") << "" << false << true;
  }
  void smartLocationTap() {
    QFETCH(QString, smartIp);
    QFETCH(bool, screenHasIp);
    QFETCH(bool, dialog);
    ConnectFixture f;
    f.app.prefs.writeText(
        prefkeys::kServersByCountry,
        QStringLiteral("{\"A\":[{\"Name\":\"Smart\",\"IP\":\"%1\"}]}").arg(smartIp));
    Json server = serverRecord("Berlin", "203.0.113.11");
    if (!screenHasIp) server.erase("IP");
    auto page = f.open(server);
    page->tapSmartLocation();
    settle();
    // An open dialog adds a second entry to describe().
    QCOMPARE(f.app.navigator.describe().size(), dialog ? 2 : 1);
    if (dialog) {
      QCOMPARE(f.app.navigator.topDialog()->title, QStringLiteral("Switch to Smart Location?"));
      QCOMPARE(f.app.navigator.topDialog()->text,
               QStringLiteral("Are you sure you want to switch to Smart Location?"));
      f.app.navigator.answerDialog(false);
      settle();
    }
    QCOMPARE(f.app.navigator.describe(), QStringList{"ConnectPage"});
  }

  void noSmartServerMeansTheTapDoesNothing() {
    ConnectFixture f;
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    page->tapSmartLocation();
    settle();
    QCOMPARE(f.app.navigator.describe(), QStringList{"ConnectPage"});
  }

  void yesOpensTheSmartScreenAboveTheStillOpenDialog() {
    ConnectFixture f;
    f.app.prefs.writeText(
        prefkeys::kServersByCountry,
        "{\"A\":[{\"Name\":\"Smart\",\"IP\":\"1.2.3.4\",\"ovpn\":\"client\\n\"}]}");
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    page->tapSmartLocation();
    settle();
    f.app.navigator.answerDialog(true);
    settle();
    // Yes opens a second connection screen above the dialog, which stays open. That screen
    // connects on open and carries the smart server record.
    QCOMPARE(f.app.navigator.describe(),
             (QStringList{"ConnectPage", "dialog:Switch to Smart Location?", "ConnectPage"}));
    auto* smart = qobject_cast<ConnectPageState*>(f.app.navigator.topScreen());
    QVERIFY(smart);
    QVERIFY(smart->connectOnOpen());
    QCOMPARE(smart->server(), page->smartServer());

    // Going back from the new screen shows the dialog again, still waiting for its answer.
    f.app.navigator.back();
    QCOMPARE(f.app.navigator.describe(),
             (QStringList{"ConnectPage", "dialog:Switch to Smart Location?"}));
    f.app.navigator.answerDialog(false);
    settle();
    QCOMPARE(f.app.navigator.describe(), QStringList{"ConnectPage"});
    f.drain();
  }

  void menu() {
    ConnectFixture f;
    registerPlaceholders(f.app.navigator, f.app.ctx);
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    // There are three entries, and the second is the refresh entry.
    QCOMPARE(page->menuEntries().size(), 3);
    QCOMPARE(page->menuEntries().at(1).toMap().value("text").toString(),
             QStringLiteral("Refresh VPN Servers"));
    page->selectMenu("settings");
    QCOMPARE(f.app.navigator.describe(), (QStringList{"ConnectPage", "/settings"}));
    f.app.navigator.back();
    page->selectMenu("refresh");
    // Refresh pushes the dashboard above the screen and shows the refreshing message.
    QCOMPARE(f.app.navigator.describe(), (QStringList{"ConnectPage", "/dashboard"}));
    QCOMPARE(f.app.messenger.text(), QStringLiteral("Refreshing VPN Servers..."));
    f.app.navigator.back();
    QCOMPARE(f.app.navigator.describe(), QStringList{"ConnectPage"});
  }

  void logout_data() {
    QTest::addColumn<int>("answer");  // 0 Cancel, 1 Logout, 2 dismissed
    QTest::newRow("cancel") << 0;
    QTest::newRow("logout") << 1;
    QTest::newRow("dismissed") << 2;
  }
  void logout() {
    QFETCH(int, answer);
    ConnectFixture f;
    registerPlaceholders(f.app.navigator, f.app.ctx);
    f.app.navigator.push("/dashboard");
    f.app.prefs.writeText(prefkeys::kSelectedService, "101");
    auto page = f.connecting();
    page->selectMenu("logout");
    settle();
    auto* dialog = f.app.navigator.topDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->title, QStringLiteral("Logout"));
    QCOMPARE(dialog->text, QStringLiteral("Are you sure you want to log out?"));
    QCOMPARE(dialog->cancelText, QStringLiteral("Cancel"));
    QCOMPARE(dialog->confirmText, QStringLiteral("Logout"));
    QCOMPARE(dialog->look, QStringLiteral("logout"));
    if (answer == 2) {
      f.app.navigator.dismissDialog();
    } else {
      // false is Cancel.
      f.app.navigator.answerDialog(answer == 1);
    }
    settle();
    // Waits until the cleared preferences are written, then settles again so the navigation that
    // follows them runs.
    QCoro::waitFor(f.app.prefs.persisted());
    settle();
    QCOMPARE(f.app.navigator.describe().last(),
             answer == 1 ? QStringLiteral("/login") : QStringLiteral("ConnectPage"));
    if (answer == 1) {
      // Logout replaces the connection screen with /login above the dashboard. It clears the
      // selected service, the VPN details and the tunnel keys, and starts the killer once.
      QCOMPARE(f.app.navigator.describe(), (QStringList{"/dashboard", "/login"}));
      QVERIFY(!f.app.prefs.readText(prefkeys::kSelectedService));
      QVERIFY(!f.app.prefs.readText(prefkeys::kVpnDetails));
      QVERIFY(!f.keysRecordTunnel());
      QCOMPARE(f.killerStarts(), 1);
    } else {
      // Cancel and dismissal both leave the tunnel keys in place and start no killer.
      QVERIFY(f.keysRecordTunnel());
      QCOMPARE(f.killerStarts(), 0);
    }
    f.drain();
  }

  void leavingDuringTheSignOutStillClearsButDoesNotNavigate() {
    TestApp app;
    // A vault that answers only when told, so the sign-out is caught inside its wait.
    GatedVault vault;
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("preferences.json"), vault);
    // Lets held vault calls through until the task is done (the file side runs on a worker).
    auto release = [&vault](const auto& task) {
      // The loop is capped at 10000 rounds, so a task that never finishes fails the check instead
      // of hanging.
      for (int i = 0; i < 10000 && !task.isReady(); ++i) {
        vault.releaseOne();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      }
      return task.isReady();
    };
    auto opening = prefs.open();
    QVERIFY(release(opening));
    AppContext ctx{app.platform, app.navigator, app.messenger, prefs, app.deployment, app.api};
    registerPlaceholders(app.navigator, ctx);
    app.navigator.push("/dashboard");
    auto page =
        ScreenState::create<ConnectPageState>(ctx, serverRecord("Berlin", "1.2.3.4"), false);
    app.navigator.push(page);
    page->firstFrameShown();
    settle();

    // settle lets the logout run up to its first held vault call.
    auto task = page->_logout();
    settle();
    QVERIFY(vault.heldCalls() > 0);
    QCOMPARE(app.navigator.describe(), (QStringList{"/dashboard", "ConnectPage"}));
    // The user leaves the screen while the logout waits on the vault.
    app.navigator.back();
    QVERIFY(release(task));
    settle();
    // The clearing still finishes and pkill starts once, but no /login is pushed because the
    // logout's screen is gone.
    QCOMPARE(app.navigator.describe(), QStringList{"/dashboard"});
    QCOMPARE(app.platform.callsStartingWith("start pkill").size(), 1);
    // Screens are disposed here, while the preferences and the vault they use are still alive.
    page.reset();
    app.navigator.clear();
    flushDeletes();
  }

  void getSupportOpensTheSupportPage() {
    ConnectFixture f;
    auto page = f.open(serverRecord("Berlin", "203.0.113.11"));
    page->openSupport();
    settle();
    // The support page opens through the platform's open call, under the address the fixture
    // configures.
    QCOMPARE(f.app.platform.callsStartingWith("open "),
             QStringList{"open http://127.0.0.1:9/clients/supporttickets.php"});
  }
};

QTEST_GUILESS_MAIN(ConnectPageTest)
#include "test_connect_page.moc"
