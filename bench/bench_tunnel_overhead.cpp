// What the program adds on the way up: the time from the connection screen's _connectVpn to the
// engine's success marker, against the same engine command run directly against the same
// server, interleaved in one run, as a ratio of medians. Runs the real engine and the demo
// VPN server in a network namespace of its own, so it needs root and /dev/net/tun:
//   build/bench/bench_tunnel_overhead [rounds]

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "app/messenger.h"
#include "app/navigator.h"
#include "core/api_service.h"
#include "core/deployment_settings.h"
#include "core/engine_commands.h"
#include "core/preference_store.h"
#include "screens/connect_page.h"
#include "support/fake_platform.h"
#include "support/real_tunnel.h"
#include "support/test_app.h"

using namespace orv;
using namespace orv::test;

namespace {

constexpr int kWaitMs = 60000;  // a round that takes longer is a broken setup
const char kMarker[] = "Initialization Sequence Completed";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool waitUntilNoEngine() {
  return waitUntil([] { return namespaceEngines().isEmpty(); }, kWaitMs) &&
         stopNamespaceEngines();
}

// The engine command alone, as a person would type it: started, read until the marker.
std::optional<double> directRound(const DeploymentSettings& deployment, const QString& config,
                                  const QString& auth) {
  const ProcessCommand command = engineProcess(hostFamily(), deployment.engineDir, config, auth);
  QProcess engine;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : command.extraEnvironment) env.insert(name, value);
  engine.setProcessEnvironment(env);
  engine.setProcessChannelMode(QProcess::MergedChannels);
  QByteArray seen;
  QElapsedTimer timer;
  std::optional<double> upMs;
  // Timed where the output arrives, not where the wait below notices it.
  QObject::connect(&engine, &QProcess::readyReadStandardOutput, &engine, [&] {
    seen += engine.readAllStandardOutput();
    if (!upMs && seen.contains(kMarker)) upMs = timer.nsecsElapsed() / 1e6;
  });
  timer.start();
  engine.start(command.program, command.arguments);
  waitUntil([&] { return upMs || engine.state() == QProcess::NotRunning; }, kWaitMs);
  engine.terminate();
  engine.waitForFinished(10000);
  if (!upMs) {
    std::fprintf(stderr, "direct run failed:\n%s\n", seen.constData());
    return std::nullopt;
  }
  return upMs;
}

// The connection screen's own way up: files, shell, engine, output read for the markers.
std::optional<double> programRound(const DeploymentSettings& deployment, const Json& server) {
  TunnelPlatform platform;
  FakeVault vault;
  QTemporaryDir prefsDir;
  Navigator navigator;
  Messenger messenger(platform.clock());
  PreferenceStore prefs(prefsDir.filePath(QStringLiteral("preferences.json")), vault);
  ApiService api(deployment, platform.clock());
  AppContext ctx{platform, navigator, messenger, prefs, deployment, api};
  if (!QCoro::waitFor(prefs.open()).ok()) return std::nullopt;
  QCoro::waitFor(prefs.writeText(
      prefkeys::kVpnDetails,
      R"({"id":5501,"username":"demo-vpn-user","password":"Demo-Vpn-Pass-1"})"));
  auto page = ScreenState::create<ConnectPageState>(ctx, server, false);
  navigator.push(page);
  QCoreApplication::processEvents();  // the configuration is written when the screen opens

  QElapsedTimer timer;
  std::optional<double> upMs;
  QObject::connect(page.get(), &ConnectPageState::changed, page.get(), [&] {
    if (!upMs && page->isConnected()) upMs = timer.nsecsElapsed() / 1e6;
  });
  timer.start();
  page->_connectVpn();
  waitUntil([&] { return upMs || !page->isConnecting(); }, kWaitMs);
  page->_disconnectVpn();
  waitUntil([&] { return page->vpnProcess() && page->vpnProcess()->outputHasEnded(); }, kWaitMs);
  navigator.clear();
  flushDeletes();
  if (!upMs) {
    std::fprintf(stderr, "program run failed: %s\n",
                 qPrintable((messenger.shown() + messenger.queued()).join(" | ")));
    return std::nullopt;
  }
  return upMs;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto code = runInPrivateNetwork(argc, argv)) return *code;
  QGuiApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

  if (const Status lo = bringLoopbackUp(); !lo) {
    std::fprintf(stderr, "%s\n", qPrintable(lo.error()));
    return 1;
  }
  QTemporaryDir scratch;
  VpnDemoServer vpn;
  if (const Status up = vpn.start(scratch.filePath(QStringLiteral("vpn"))); !up) {
    std::fprintf(stderr, "%s\n", qPrintable(up.error()));
    return 1;
  }
  DeploymentSettings deployment = TestApp::loopbackDeployment();
  deployment.engineDir = DeploymentSettings::defaultEngineDir();

  const QString config = vpn.clientConfig();
  Json server = Json::object();
  server["Name"] = "Demo";
  server["IP"] = "127.0.0.1";
  server["ovpn"] = config.toStdString();
  // The direct run reads its own copies of the two files.
  const QString configPath = scratch.filePath(QStringLiteral("direct.ovpn"));
  const QString authPath = scratch.filePath(QStringLiteral("direct-auth.txt"));
  QFile c(configPath), a(authPath);
  if (!c.open(QIODevice::WriteOnly) || !a.open(QIODevice::WriteOnly)) return 1;
  c.write(config.toUtf8());
  a.write("demo-vpn-user\nDemo-Vpn-Pass-1");
  c.close();
  a.close();
  a.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

  std::vector<double> direct, program;
  for (int i = 0; i < rounds; ++i) {
    // Alternating which goes first, so neither always meets a warmer server.
    for (int k = 0; k < 2; ++k) {
      const bool directTurn = (i + k) % 2 == 0;
      const auto ms = directTurn ? directRound(deployment, configPath, authPath)
                                 : programRound(deployment, server);
      if (!ms || !waitUntilNoEngine()) return 1;
      (directTurn ? direct : program).push_back(*ms);
      std::printf("round %d %-7s %8.1f ms\n", i + 1, directTurn ? "direct" : "program", *ms);
    }
  }
  const double d = median(direct), p = median(program);
  std::printf("engine up, median of %d: direct %.1f ms, program %.1f ms, ratio %.3f\n", rounds, d,
              p, p / d);
  return 0;
}
