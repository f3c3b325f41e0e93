#pragma once

// The real VPN engine in tests and benchmarks: a private network namespace so that tunnels,
// addresses and routes never touch the machine's own network, the local demo VPN server, the
// engine processes of that namespace, and a platform that is the system's own except, when
// asked, for the clock.

#include <QStringList>
#include <functional>
#include <optional>

#include "core/result.h"
#include "platform/posix_platform.h"

namespace orv::test {

// What this machine lacks for the real engine (root, /dev/net/tun, openvpn, unshare, ip, the
// demo server's script); empty when nothing is missing.
QStringList realTunnelPrerequisitesMissing();

// Call first thing in main(). Outside the private network: re-runs this program with the same
// arguments in a new network namespace and returns its exit code, or prints what is missing
// and returns 1. Inside it: returns nothing and the caller goes on.
std::optional<int> runInPrivateNetwork(int argc, char** argv);

// Runs the event loop until done() holds or ms have passed; true when it holds. For waits on
// real processes and servers only. The credential vault's jobs complete only in a running event
// loop, not under QTest::qWaitFor's repeated processEvents().
bool waitUntil(const std::function<bool()>& done, int ms);

// Brings the namespace's loopback up.
Status bringLoopbackUp();

// The engine processes (named "openvpn") in this network namespace.
QList<qint64> namespaceEngines();
// Ends them (TERM, then KILL) and waits until they are gone; false when some would not go.
bool stopNamespaceEngines();
// The IPv4 addresses on tun devices in this namespace, as "tun1 10.99.0.2/24".
QStringList tunnelAddresses();

// tools/vpn-demo/start-server in a folder of its own; the server is stopped with the object.
class VpnDemoServer {
 public:
  VpnDemoServer() = default;
  VpnDemoServer(const VpnDemoServer&) = delete;
  VpnDemoServer& operator=(const VpnDemoServer&) = delete;
  ~VpnDemoServer();

  // The error text (with the script's output) on failure.
  Status start(const QString& dir);
  int port() const { return port_; }
  QString caFile() const { return dir_ + QStringLiteral("/pki/ca.crt"); }
  // The demo client configuration, for this server or for another port on loopback.
  QString clientConfig(std::optional<int> port = std::nullopt) const;

 private:
  QString dir_;
  int port_ = 0;
  qint64 pid_ = 0;
};

// The system platform (processes, files, vault, window) with the test's clock when one is
// given, so that waits of the program can be moved on while the engine runs for real.
class TunnelPlatform : public Platform {
 public:
  explicit TunnelPlatform(Clock* clock = nullptr) : clock_(clock) {}

  Clock& clock() override { return clock_ ? *clock_ : system_.clock(); }
  CredentialVault& vault() override { return system_.vault(); }
  QCoro::Task<Result<std::shared_ptr<Process>>> start(ProcessCommand command) override {
    return system_.start(std::move(command));
  }
  QCoro::Task<RunResult> run(ProcessCommand command) override {
    return system_.run(std::move(command));
  }
  Result<QString> tempDir() override { return system_.tempDir(); }
  QCoro::Task<Status> writeFile(QString path, QByteArray content) override {
    return system_.writeFile(std::move(path), std::move(content));
  }
  QCoro::Task<Status> createPrivateFile(QString path, QByteArray content) override {
    return system_.createPrivateFile(std::move(path), std::move(content));
  }
  Status deleteFile(QString path) override { return system_.deleteFile(std::move(path)); }
  QCoro::Task<bool> canOpenUrl(QUrl url) override { return system_.canOpenUrl(std::move(url)); }
  QCoro::Task<bool> openUrl(QUrl url) override { return system_.openUrl(std::move(url)); }
  void setWindowTitle(QString title) override { system_.setWindowTitle(std::move(title)); }
  void setWindowMinimumSize(QSize size) override { system_.setWindowMinimumSize(size); }
  void setWindowFrame(QRect frame) override { system_.setWindowFrame(frame); }

 private:
  SystemPlatform system_;
  Clock* clock_;
};

}  // namespace orv::test
