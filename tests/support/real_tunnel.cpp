/*
 * Gives the real-engine tests their Linux plumbing: runInPrivateNetwork re-executes the test
 * program under "unshare --net" with a marker variable set, so the second run goes on instead of
 * re-executing again. Inside that namespace, bringLoopbackUp, tunnelAddresses, namespaceEngines
 * and stopNamespaceEngines inspect and clean it up through the ip tool and /proc. An engine counts
 * as this namespace's only when its /proc/<pid>/ns/net link text equals this process's own.
 * VpnDemoServer runs the start-server script once, reads the port and pid files it leaves in the
 * folder, fills the client template from them, and sends TERM to that pid when destroyed.
 */
#include "support/real_tunnel.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <vector>

namespace orv::test {

namespace {

// Set before exec and inherited by the re-run copy; its presence is what stops that copy from
// calling unshare again in an endless chain.
const char* kInsideVariable = "ORV_PRIVATE_NETWORK";
const QString kStartServer = QStringLiteral(ORV_SOURCE_DIR "/tools/vpn-demo/start-server");

// The link's own text ("net:[4026531840]"): QFileInfo would make a path of it.
QByteArray netNamespaceOf(const QString& pid) {
  char buffer[64];
  const QByteArray link = QStringLiteral("/proc/%1/ns/net").arg(pid).toLocal8Bit();
  // readlink writes no terminating zero, so the returned length bounds the copy; an error (-1) or
  // an empty result gives an empty array, which callers treat as unknown.
  const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
  return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
}

// Runs a short system command; its standard output, or nothing when it failed.
std::optional<QByteArray> runTool(const QString& program, const QStringList& args,
                                  QByteArray* errors = nullptr) {
  QProcess p;
  p.start(program, args);
  // A tool still running after 30 s is killed and reaped, then reported as a failure, just like a
  // nonzero exit.
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished(5000);
    return std::nullopt;
  }
  // Standard error is taken before the exit check, so a caller still gets the diagnostic text when
  // the tool failed.
  if (errors) *errors = p.readAllStandardError();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return p.readAllStandardOutput();
}

}  // namespace

QStringList realTunnelPrerequisitesMissing() {
  QStringList missing;
  if (::geteuid() != 0) missing << QStringLiteral("root (the engine opens a TUN device)");
  if (!QFileInfo(QStringLiteral("/dev/net/tun")).exists()) missing << QStringLiteral("/dev/net/tun");
  const QStringList path = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                            QStringLiteral("/sbin"), QStringLiteral("/bin")};
  for (const QString tool : {"openvpn", "unshare", "ip", "python3"}) {
    // The second search looks only in the listed directories, which covers tools that sit in an
    // sbin directory missing from PATH.
    if (QStandardPaths::findExecutable(tool).isEmpty() &&
        QStandardPaths::findExecutable(tool, path).isEmpty())
      missing << tool;
  }
  if (!QFileInfo(kStartServer).isExecutable()) missing << kStartServer;
  return missing;
}

std::optional<int> runInPrivateNetwork(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kInsideVariable)) return std::nullopt;
  const QStringList missing = realTunnelPrerequisitesMissing();
  if (!missing.isEmpty()) {
    std::fprintf(stderr, "FAIL! the real engine cannot run here; missing: %s\n",
                 qPrintable(missing.join(QStringLiteral(", "))));
    return 1;
  }
  ::setenv(kInsideVariable, "1", 1);
  std::vector<char*> args;
  args.push_back(const_cast<char*>("unshare"));
  args.push_back(const_cast<char*>("--net"));
  // "--" ends unshare's own options, so the test program's flags pass through to it untouched.
  args.push_back(const_cast<char*>("--"));
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execvp("unshare", args.data());
  // execvp returns only when it failed; on success this process image is replaced and never gets
  // here.
  std::perror("FAIL! cannot run unshare");
  return 1;
}

bool waitUntil(const std::function<bool()>& done, int ms) {
  // Checking first means an already true condition returns without running an event loop at all.
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  poll.start(10);
  loop.exec();
  // Evaluated again after the loop ends, so the result reflects the state at exit whether the poll
  // or the deadline quit it.
  return done();
}

Status bringLoopbackUp() {
  QByteArray errors;
  if (!runTool(QStringLiteral("ip"), {"link", "set", "lo", "up"}, &errors))
    return Status::failure(QStringLiteral("ip link set lo up failed: ") + QString::fromLocal8Bit(errors));
  return success();
}

QList<qint64> namespaceEngines() {
  const QByteArray own = netNamespaceOf(QStringLiteral("self"));
  // With its own namespace unknown, nothing can be compared, so the function reports no engines at
  // all.
  if (own.isEmpty()) return {};
  QList<qint64> out;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
  for (const QString& entry : entries) {
    bool numeric = false;
    const qint64 pid = entry.toLongLong(&numeric);
    if (!numeric) continue;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "openvpn") continue;
    // Zombies have ended: only their parent has not collected them yet.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (stat.open(QIODevice::ReadOnly)) {
      const QByteArray text = stat.readAll();
      // The command name in parentheses may itself hold spaces or ')', so the last ')' is used; in
      // "1234 (openvpn) Z 1 ...", close is 13 and position 15 holds the state letter.
      const qsizetype close = text.lastIndexOf(')');
      if (close > 0 && text.mid(close + 2, 1) == "Z") continue;
    }
    if (netNamespaceOf(entry) == own) out << pid;
  }
  return out;
}

bool stopNamespaceEngines() {
  // TERM first, then KILL for what survives; each round polls up to 100 times every 50 ms, about 5
  // s, before judging.
  for (int sig : {SIGTERM, SIGKILL}) {
    // The list is read afresh for each signal, so processes that already went are not signalled
    // again.
    for (qint64 pid : namespaceEngines()) ::kill(static_cast<pid_t>(pid), sig);
    for (int i = 0; i < 100 && !namespaceEngines().isEmpty(); ++i) QThread::msleep(50);
    if (namespaceEngines().isEmpty()) return true;
  }
  return false;
}

QStringList tunnelAddresses() {
  QStringList out;
  const auto text = runTool(QStringLiteral("ip"), {"-o", "-4", "addr", "show"});
  if (!text) return out;
  for (const QByteArray& line : text->split('\n')) {
    // simplified() collapses runs of whitespace, so single-space splitting yields fixed positions:
    // the device name is field 1 and the address with its prefix length is field 3.
    const QList<QByteArray> f = line.simplified().split(' ');
    // "3: tun1 inet 10.99.0.2/24 ..."
    if (f.size() > 3 && f[1].startsWith("tun") && f[2] == "inet")
      out << QString::fromLatin1(f[1] + ' ' + f[3]);
  }
  return out;
}

VpnDemoServer::~VpnDemoServer() {
  // Only a start that read a valid pid leaves it positive; the signal is sent without waiting for
  // the server to exit.
  if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGTERM);
}

Status VpnDemoServer::start(const QString& dir) {
  // Set before the script runs so that caFile() names this folder even if start fails.
  dir_ = dir;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(kStartServer, {dir});
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished(5000);
    return Status::failure(QStringLiteral("start-server did not finish"));
  }
  const QString output = QString::fromLocal8Bit(p.readAll());
  if (p.exitCode() != 0) return Status::failure(QStringLiteral("start-server failed: ") + output);
  QFile portFile(dir + QStringLiteral("/port"));
  QFile pidFile(dir + QStringLiteral("/server.pid"));
  if (!portFile.open(QIODevice::ReadOnly) || !pidFile.open(QIODevice::ReadOnly))
    return Status::failure(QStringLiteral("start-server left no port or pid: ") + output);
  // toInt and toLongLong give 0 for empty or non-numeric text, so the check below also catches
  // malformed files.
  port_ = portFile.readAll().trimmed().toInt();
  pid_ = pidFile.readAll().trimmed().toLongLong();
  if (port_ <= 0 || pid_ <= 0) return Status::failure(QStringLiteral("start-server: bad port or pid"));
  return success();
}

QString VpnDemoServer::clientConfig(std::optional<int> port) const {
  QFile tmpl(QStringLiteral(ORV_SOURCE_DIR "/tools/billing-sim/demo-client.ovpn.tmpl"));
  QFile ca(caFile());
  // An empty string means the template or the CA file could not be read.
  if (!tmpl.open(QIODevice::ReadOnly) || !ca.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(tmpl.readAll());
  text.replace(QStringLiteral("{{HOST}}"), QStringLiteral("127.0.0.1"));
  // Without an argument the server's own port is used; clientConfig(1) would point the client at
  // port 1 on loopback instead.
  text.replace(QStringLiteral("{{PORT}}"), QString::number(port.value_or(port_)));
  text.replace(QStringLiteral("{{CA}}"), QString::fromUtf8(ca.readAll()).trimmed());
  return text;
}

}  // namespace orv::test
