// The connection screen against the real engine: Debian's openvpn as the client and the local
// demo OpenVPN server on loopback, signed in on billing-sim, everything inside a network
// namespace of the test's own. The program's waits (the connecting limit, the settle after a
// disconnect, the count) go through the test clock; only the engine and the servers run in
// real time, and the test waits on what they do, bounded.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>
#include <signal.h>

#include "app/navigator.h"
#include "app/pages.h"
#include "app/vpn_app.h"
#include "core/engine_commands.h"
#include "core/records.h"
#include "screens/connect_page.h"
#include "screens/dashboard.h"
#include "screens/login_screen.h"
#include "screens/tunnel_control.h"
#include "support/billing_sim_process.h"
#include "support/real_tunnel.h"
#include "support/test_app.h"
#include "support/ui_harness.h"
#include "support/xvfb_session.h"

#ifndef ORV_BILLING_SIM_PATH
#error "tests/CMakeLists.txt passes the billing-sim binary as ORV_BILLING_SIM_PATH"
#endif

using namespace orv;
using namespace orv::test;

namespace {

constexpr int kWaitMs = 45000;  // bounds a broken run only: engines and servers run for real
const QString kEmail = QStringLiteral("demo@orvalis.test");
const QString kPassword = QStringLiteral("Demo-Pass-2024");
const QString kServerName = QStringLiteral("Frankfurt 1");
const QString kConnected = QStringLiteral("VPN connection established successfully.");
const char* kShotVariable = "ORV_TUNNEL_SHOTS";

// One start of the program: its objects over one preferences file and the system's vault, with
// the real views offscreen, the system platform and the test's clock.
struct ProgramRun {
  FakeClock clock;
  TunnelPlatform platform{&clock};
  Navigator navigator;
  Messenger messenger{platform.clock()};
  PreferenceStore prefs;
  DeploymentSettings deployment;
  ApiService api{deployment, platform.clock()};
  AppContext ctx{platform, navigator, messenger, prefs, deployment, api};
  std::unique_ptr<UiHarness> ui;

  ProgramRun(const QString& prefsPath, DeploymentSettings settings, qint64 nowMs)
      : clock(nowMs), prefs(prefsPath, platform.vault()), deployment(std::move(settings)) {
    VPNApp::registerRoutes(ctx);
    ui = std::make_unique<UiHarness>(ctx);
  }
  ~ProgramRun() {
    // As at the program's end: the views go, then every screen is disposed. Waits still
    // pending on the test's clock are let run out (they find their screen gone), so that no
    // suspended step outlives the clock it waits on.
    ui.reset();
    navigator.clear();
    clock.advance(ConnectPageState::kConnectLimitMs + 1000);
    settle();
    flushDeletes();
    setConnectPageFactory({});
  }

  QStringList messages() const { return messenger.shown() + messenger.queued(); }
  template <typename T>
  T* top() const {
    return qobject_cast<T*>(navigator.topScreen());
  }
  QString authPath() { return engineAuthArgument(hostFamily(), platform.tempDir().value()); }
};

bool waitFor(const std::function<bool()>& done) { return waitUntil(done, kWaitMs); }

// Tunnel addresses other than the demo server's own.
QStringList clientTunnels() {
  QStringList out;
  for (const QString& a : tunnelAddresses())
    if (!a.endsWith(QLatin1String(" 10.99.0.1/24"))) out << a;
  return out;
}

}  // namespace

class RealTunnelTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  VpnDemoServer vpn_;
  BillingSimProcess sim_{QStringLiteral(ORV_BILLING_SIM_PATH)};
  DeploymentSettings deployment_;
  std::unique_ptr<ProgramRun> run_;

  std::unique_ptr<ProgramRun> startProgram(qint64 nowMs = QDateTime::currentMSecsSinceEpoch()) {
    return std::make_unique<ProgramRun>(scratch_.filePath("preferences.json"), deployment_, nowMs);
  }

  // Fills the sign-in form with the demo account, submits it and waits for the dashboard's
  // servers.
  DashboardScreenState* signIn(ProgramRun& run) {
    run.navigator.push(QStringLiteral("/login"));
    auto* login = run.top<LoginScreenState>();
    if (!login) return nullptr;
    login->setEmail(kEmail);
    login->setPassword(kPassword);
    login->submit();
    if (!waitFor([&] { return run.navigator.describe() == QStringList{"/dashboard"}; }))
      return nullptr;
    auto* dashboard = run.top<DashboardScreenState>();
    if (!waitFor([&] {
          return !dashboard->serversByCountry().empty() &&
                 run.prefs.readText(prefkeys::kVpnDetails).has_value();
        }))
      return nullptr;
    return dashboard;
  }

  static std::optional<Json> serverNamed(const DashboardScreenState& dashboard,
                                         const QString& name) {
    for (const Json& server : dashboard._getAllServers())
      if (records::serverName(server) == name) return server;
    return std::nullopt;
  }

  // Opens the connection screen for a server and waits for its first frame.
  static ConnectPageState* openConnectPage(ProgramRun& run, Json server) {
    const QString name = records::serverName(server);
    run.navigator.push(makeConnectPage(run.ctx, std::move(server), false));
    auto* page = run.top<ConnectPageState>();
    if (!page || !waitFor([&] { return page->serverName() == name; })) return nullptr;
    return page;
  }

  // Signs in, opens the demo server's connection screen and connects to it.
  ConnectPageState* connectedPage(ProgramRun& run) {
    DashboardScreenState* dashboard = signIn(run);
    if (!dashboard) return nullptr;
    const auto server = serverNamed(*dashboard, kServerName);
    if (!server) return nullptr;
    // The card's Connect: the screen opens, stops any tunnel, and connects once that settled.
    dashboard->_handleConnect(*server, CardVariant::Free);
    auto* page = run.top<ConnectPageState>();
    if (!page || !waitFor([&] { return page->serverName() == kServerName; })) return nullptr;
    run.clock.advance(ConnectPageState::kSettleMs);
    if (!waitFor([&] { return page->isConnecting() || page->isConnected(); })) return nullptr;
    if (!waitFor([&] { return page->isConnected(); })) return nullptr;
    return page;
  }

  void drawAndSave(const QString& dir) {
    ProgramRun& run = *run_;
    QVERIFY(QTest::qWaitForWindowExposed(run.ui->window()));
    DashboardScreenState* dashboard = signIn(run);
    QVERIFY(dashboard);
    const auto server = serverNamed(*dashboard, kServerName);
    QVERIFY(server);
    dashboard->_handleConnect(*server, CardVariant::Free);
    auto* page = run.top<ConnectPageState>();
    QVERIFY(page && waitFor([&] { return page->serverName() == kServerName; }));
    // The line icons are painted on canvases during the next frames: let a few be drawn.
    int frames = 0;
    connect(run.ui->window(), &QQuickWindow::frameSwapped, this, [&] { ++frames; });
    run.ui->window()->update();
    QVERIFY(waitFor([&] {
      if (frames < 3) run.ui->window()->update();
      return frames >= 3;
    }));
    run.clock.advance(ConnectPageState::kSettleMs);
    QVERIFY(page->isConnecting());
    // Drawn before the engine's first output is read: still connecting.
    QVERIFY(run.ui->grab().save(dir + QStringLiteral("/connecting.png")));
    QVERIFY(waitFor([&] { return page->isConnected(); }));
    run.clock.advance(5000);
    QCOMPARE(page->elapsedText(), QStringLiteral("0:00:05"));
    QVERIFY(run.ui->grab().save(dir + QStringLiteral("/connected.png")));
    page->tapControl();
    QVERIFY(waitFor([] { return namespaceEngines().isEmpty(); }));
  }

 private slots:
  void initTestCase() {
    QVERIFY(scratch_.isValid());
    const Status lo = bringLoopbackUp();
    QVERIFY2(lo.ok(), qPrintable(lo.error()));
    const Status up = vpn_.start(scratch_.filePath("vpn"));
    QVERIFY2(up.ok(), qPrintable(up.error()));
    QVERIFY2(sim_.start({"--data", billingSimDataFile(), "--http", "--ovpn-template",
                         QStringLiteral(ORV_SOURCE_DIR "/tools/billing-sim/demo-client.ovpn.tmpl"),
                         "--vpn-ca", vpn_.caFile(), "--vpn-port", QString::number(vpn_.port())}),
             sim_.errors().constData());
    const Json data = billingSimData();
    QVERIFY(data.is_object());
    deployment_.billingBaseAddress = sim_.base;
    deployment_.resellerId = QString::fromStdString(data["reseller_id"].get<std::string>());
    deployment_.accessKey = QString::fromStdString(data["access_key"].get<std::string>());
    deployment_.signingSecret = QString::fromStdString(data["signing_secret"].get<std::string>());
    deployment_.flagServiceAddress = QUrl(sim_.base.toString() + QStringLiteral("/flags/"));
    deployment_.engineDir = DeploymentSettings::defaultEngineDir();
  }

  void init() {
    // Every test starts signed out, with no engine of an earlier test left.
    QVERIFY(stopNamespaceEngines());
    QFile::remove(scratch_.filePath("preferences.json"));
    run_ = startProgram();
    QVERIFY(QCoro::waitFor(run_->prefs.open()).ok());
    QVERIFY(QCoro::waitFor(run_->prefs.clear()).ok());
  }

  void cleanup() {
    run_.reset();
    QVERIFY(stopNamespaceEngines());
  }

  void connectsAndDisconnects() {
    ProgramRun& run = *run_;
    ConnectPageState* page = connectedPage(run);
    QVERIFY(page);
    QVERIFY(run.messages().contains(kConnected));
    QCOMPARE(page->stateLine(), QStringLiteral("TAP TO DISCONNECT"));
    QCOMPARE(namespaceEngines().size(), 1);
    QCOMPARE(clientTunnels().size(), 1);
    QCOMPARE(run.prefs.readText(prefkeys::kVpnConnected), std::optional<QString>("true"));
    // The credentials file stays for the engine's lifetime, the user's only.
    QFileInfo auth(run.authPath());
    QVERIFY(auth.exists());
    QCOMPARE(auth.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QFile authFile(run.authPath());
    QVERIFY(authFile.open(QIODevice::ReadOnly));
    QCOMPARE(authFile.readAll(), QByteArray("demo-vpn-user\nDemo-Vpn-Pass-1"));

    run.clock.advance(3000);
    QCOMPARE(page->elapsedText(), QStringLiteral("0:00:03"));

    const qsizetype disconnectedBefore =
        run.messages().count(QStringLiteral("Disconnected from VPN"));
    page->tapControl();
    QVERIFY(!page->isConnected());
    QVERIFY2(waitFor([] { return namespaceEngines().isEmpty(); }), "the engine was not ended");
    QVERIFY(waitFor([] { return clientTunnels().isEmpty(); }));
    QVERIFY(!QFileInfo::exists(run.authPath()));
    run.clock.advance(ConnectPageState::kSettleMs);
    settle();
    QCOMPARE(run.messages().count(QStringLiteral("Disconnected from VPN")), disconnectedBefore + 1);
    QVERIFY(!run.prefs.readText(prefkeys::kVpnConnected));
    QVERIFY(!run.prefs.readText(prefkeys::kVpnServer));
  }

  void wrongVpnPasswordIsRefused() {
    ProgramRun& run = *run_;
    DashboardScreenState* dashboard = signIn(run);
    QVERIFY(dashboard);
    const auto server = serverNamed(*dashboard, kServerName);
    QVERIFY(server);
    Json details = parseJson(*run.prefs.readText(prefkeys::kVpnDetails)).value();
    details["password"] = "Not-The-Vpn-Pass";
    QVERIFY(QCoro::waitFor(run.prefs.writeText(prefkeys::kVpnDetails, toJsonText(details))).ok());

    ConnectPageState* page = openConnectPage(run, *server);
    QVERIFY(page);
    page->tapControl();
    QVERIFY(page->isConnecting());
    QVERIFY2(waitFor([&] { return run.messages().contains("Authentication failed"); }),
             qPrintable(run.messages().join(" | ")));
    QVERIFY(!page->isConnecting() && !page->isConnected());
    QVERIFY(waitFor([] { return namespaceEngines().isEmpty(); }));
    QVERIFY(clientTunnels().isEmpty());
    QVERIFY(!QFileInfo::exists(run.authPath()));
    QVERIFY(!run.prefs.readText(prefkeys::kVpnConnected));
    QVERIFY(!run.messages().contains(kConnected));
    // The engine's end after the refusal is no second failure.
    QVERIFY(!run.messages().contains(tunnel::kEngineExited));
  }

  void unreachableServerMeetsTheLimit() {
    ProgramRun& run = *run_;
    DashboardScreenState* dashboard = signIn(run);
    QVERIFY(dashboard);
    auto server = serverNamed(*dashboard, kServerName);
    QVERIFY(server);
    // A server that takes the packets and never answers, as behind a dropping firewall.
    QUdpSocket blackHole;
    QVERIFY(blackHole.bind(QHostAddress::LocalHost, 0));
    int received = 0;
    connect(&blackHole, &QUdpSocket::readyRead, &blackHole, [&] {
      while (blackHole.hasPendingDatagrams()) {
        blackHole.receiveDatagram();
        ++received;
      }
    });
    (*server)["ovpn"] = vpn_.clientConfig(blackHole.localPort()).toStdString();

    ConnectPageState* page = openConnectPage(run, *server);
    QVERIFY(page);
    page->tapControl();
    QVERIFY2(waitFor([&] { return received > 0; }), "the engine never tried the server");
    QVERIFY(page->isConnecting());
    QCOMPARE(namespaceEngines().size(), 1);

    run.clock.advance(ConnectPageState::kConnectLimitMs - 1);
    settle();
    QVERIFY(page->isConnecting());
    run.clock.advance(1);
    settle();
    QVERIFY(!page->isConnecting() && !page->isConnected());
    QVERIFY(run.messages().contains(tunnel::kServerUnreachable));
    QVERIFY2(waitFor([] { return namespaceEngines().isEmpty(); }), "the engine kept retrying");
    QVERIFY(!QFileInfo::exists(run.authPath()));
    QVERIFY(!run.prefs.readText(prefkeys::kVpnConnected));
  }

  void dashboardCardDisconnectEndsTheEngine() {
    ProgramRun& run = *run_;
    QVERIFY(connectedPage(run));
    run.navigator.back();
    auto* dashboard = run.top<DashboardScreenState>();
    QVERIFY(dashboard);
    QVERIFY(QCoro::waitFor(dashboard->_disconnectFromCard()));
    QVERIFY2(waitFor([] { return namespaceEngines().isEmpty(); }), "the engine was not ended");
    QVERIFY(waitFor([] { return clientTunnels().isEmpty(); }));
    QVERIFY(!QFileInfo::exists(run.authPath()));
    QVERIFY(run.messages().contains(QStringLiteral("Disconnected from VPN server.")));
  }

  void engineEndingWhileConnectedGoesIdle() {
    ProgramRun& run = *run_;
    ConnectPageState* page = connectedPage(run);
    QVERIFY(page);
    const QList<qint64> engines = namespaceEngines();
    QCOMPARE(engines.size(), 1);
    ::kill(static_cast<pid_t>(engines.first()), SIGTERM);
    QVERIFY2(waitFor([&] { return !page->isConnected(); }), "still connected to no engine");
    QVERIFY(!page->isConnecting());
    QVERIFY(run.messages().contains(tunnel::kEngineExited));
    QVERIFY(!page->elapsedTimerRunning());
    QVERIFY(!QFileInfo::exists(run.authPath()));
    QVERIFY(!run.prefs.readText(prefkeys::kVpnConnected));
  }

  // The connecting and connected screens as a user sees them, drawn by a second run of this
  // program on a private X server inside the same network namespace, saved under the build
  // folder for a person to look at.
  void connectingAndConnectedScreens() {
    const QString dir = QStringLiteral(ORV_BINARY_DIR "/screenshots");
    if (qEnvironmentVariableIsSet(kShotVariable)) {
      drawAndSave(qEnvironmentVariable(kShotVariable));
      return;
    }
    XvfbSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QDir().mkpath(dir);
    for (const char* name : {"connecting.png", "connected.png"}) QFile::remove(dir + '/' + name);
    const QString failed = runDrawingPass(x, "connectingAndConnectedScreens", kShotVariable, dir);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    for (const char* name : {"connecting.png", "connected.png"}) {
      const QImage shot(dir + '/' + name);
      QVERIFY2(!isBlank(shot), name);
      QCOMPARE(shot.size(), QSize(650, 1000));
      qInfo().noquote() << "screenshot:" << dir + '/' + name;
    }
  }

  void tunnelOutlivesTheProgram() {
    ConnectPageState* page = connectedPage(*run_);
    QVERIFY(page);
    const qint64 startedMs = run_->prefs.readInt(prefkeys::kVpnConnectedTime).value();
    QVERIFY(QCoro::waitFor(run_->prefs.persisted()).ok());
    const QList<qint64> engines = namespaceEngines();
    QCOMPARE(engines.size(), 1);

    // The program ends with the tunnel up.
    run_.reset();
    settle();
    QCOMPARE(namespaceEngines(), engines);
    QCOMPARE(clientTunnels().size(), 1);

    // Started again 94 seconds later: after its 1-second wait the sign-in screen forwards to
    // the connection screen, shown as connected with the time counted from the stored start.
    run_ = startProgram(startedMs + 94'000);
    ProgramRun& run = *run_;
    run.navigator.push(QStringLiteral("/login"));
    auto* login = run.top<LoginScreenState>();
    QVERIFY(login);
    QVERIFY(waitFor([&] { return login->isRedirecting(); }));
    run.clock.advance(LoginScreenState::kRedirectDelayMs);
    QVERIFY(waitFor([&] {
      return run.navigator.describe() == QStringList({"/dashboard", "ConnectPage"});
    }));
    auto* restored = run.top<ConnectPageState>();
    QVERIFY(waitFor([&] { return restored->isConnected(); }));
    QCOMPARE(restored->serverName(), kServerName);
    QCOMPARE(restored->elapsedSeconds(), 95);
    run.clock.advance(1000);
    QCOMPARE(restored->elapsedText(), QStringLiteral("0:01:36"));
    // The same engine carried the tunnel all along.
    QCOMPARE(namespaceEngines(), engines);

    restored->tapControl();
    QVERIFY2(waitFor([] { return namespaceEngines().isEmpty(); }), "the engine was not ended");
    QVERIFY(waitFor([] { return clientTunnels().isEmpty(); }));
  }
};

int main(int argc, char** argv) {
  if (const auto code = runInPrivateNetwork(argc, argv)) return *code;
  QGuiApplication app(argc, argv);
  useMaterialStyle();
  RealTunnelTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_real_tunnel.moc"
