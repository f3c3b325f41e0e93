// Tunnel control of the connection screen: the engine's two files, its start, its output and
// its stop.

#include "screens/tunnel_control.h"

#include <QDebug>
#include <QStringDecoder>

#include "app/app_context.h"
#include "app/messenger.h"
#include "core/deployment_settings.h"
#include "core/engine_commands.h"
#include "core/engine_output.h"
#include "core/ovpn_policy.h"
#include "core/preference_store.h"
#include "core/records.h"
#include "screens/connect_page.h"
#include "screens/engine_stop.h"

namespace orv {

namespace tunnel {
namespace {
// Counts credential-file writes across all screens; each write takes a new number, and only the
// holder of the latest number may delete the file, so an older engine's exit cannot remove a newer
// attempt's credentials.
quint64 credentialsWrites = 0;
}  // namespace
quint64 nextCredentialsWrite() { return ++credentialsWrites; }
quint64 lastCredentialsWrite() { return credentialsWrites; }
}  // namespace tunnel

QString ConnectPageState::engineDir() const {
  // On Windows the engine lives in a fixed folder, and on other hosts the deployment settings
  // decide.
  return hostFamily() == HostFamily::Windows ? QString::fromLatin1(kWindowsEngineDir)
                                             : app().deployment.engineDir;
}

QCoro::Task<> ConnectPageState::writeOvpnfile() {
  auto self = this->self<ConnectPageState>();
  const Result<QString> temp = app().platform.tempDir();
  _prefs = &app().prefs;
  const auto details = _prefs->readText(prefkeys::kVpnDetails);
  // Without stored details nothing is written and nothing is logged; each later failure is logged
  // and also leaves no file.
  if (!details) co_return;
  if (!temp) {
    qWarning().noquote() << "Cannot write the VPN configuration:" << temp.error();
    co_return;
  }
  const Result<Json> parsed = parseJson(*details);
  if (!parsed) {
    qWarning().noquote() << "Stored VPN details are not JSON:" << parsed.error();
    co_return;
  }
  const auto id = records::vpnDetailsId(*parsed);
  if (!id) {
    qWarning().noquote() << "Stored VPN details have no integer \"id\"";
    co_return;
  }
  // _vpnId names the file, and _connectVpn builds the same path from it, so that method finds this
  // file only when it runs after this one.
  _vpnId = *id;
  // The server's configuration is checked before it reaches the disk: the engine runs with high
  // privileges and must not be told to run programs or touch files of the server's choosing.
  const QString ovpn = records::serverOvpn(server_);
  const Status policy = ovpnPolicyCheck(ovpn);
  if (!policy) {
    qWarning().noquote() << "VPN configuration refused:" << policy.error();
    co_return;
  }
  // Example: temp folder "/tmp/x" and id 42 give "/tmp/x/42.ovpn".
  const QString path = *temp + QLatin1Char('/') + QString::number(_vpnId) + QStringLiteral(".ovpn");
  const Status written = co_await app().platform.writeFile(path, ovpn.toUtf8());
  if (!written) qWarning().noquote() << written.error();
}

QCoro::Task<> ConnectPageState::_connectVpn() {
  auto self = this->self<ConnectPageState>();
  // Flags are set and the view rebuilt before any await, so the view shows the connecting state at
  // once.
  _isConnecting = true;
  _isConnected = false;
  rebuild();
  // Each attempt takes a new number; the limit timer and the late failure paths below act only
  // while their attempt is the latest, so a stale attempt cannot stop a newer one.
  const quint64 attempt = ++attempt_;
  connectLimit_ = app().platform.clock().schedule(kConnectLimitMs, false, [this, attempt] {
    connectLimit_.reset();
    if (attempt == attempt_ && _isConnecting && mounted())
      stopForFailure(tunnel::kServerUnreachable);
  });

  // Checked again at connect time; a refusal stops at once with the policy's own message.
  const Status policy = ovpnPolicyCheck(records::serverOvpn(server_));
  if (!policy) {
    qWarning().noquote() << "VPN configuration refused:" << policy.error();
    stopForFailure(policy.error());
    co_return;
  }

  _prefs = &app().prefs;
  // Without stored details, the username and password keep whatever values they held before.
  if (const auto details = _prefs->readText(prefkeys::kVpnDetails)) {
    const Result<Json> parsed = parseJson(*details);
    if (!parsed) {
      qWarning().noquote() << "Stored VPN details are not JSON:" << parsed.error();
      stopForFailure(tunnel::kEngineNotStarted);
      co_return;
    }
    _vpnUsername = records::vpnDetailsUsername(*parsed);
    _vpnPassword = records::vpnDetailsPassword(*parsed);
  }

  const Result<QString> temp = app().platform.tempDir();
  if (!temp) {
    qWarning().noquote() << "No private folder for the engine's files:" << temp.error();
    stopForFailure(tunnel::kEngineNotStarted);
    co_return;
  }
  // Built with the same naming as writeOvpnfile, so it points at the file written there for this
  // _vpnId.
  _configPath = *temp + QLatin1Char('/') + QString::number(_vpnId) + QStringLiteral(".ovpn");

  // An older file is removed first: the new one is created exclusively, so that nothing
  // planted at this path (a link, a file of another owner) is ever written through.
  const QString authPath = engineAuthArgument(hostFamily(), *temp);
  // A failed removal is only logged; the create below then decides whether the attempt goes on.
  if (const Status gone = app().platform.deleteFile(authPath); !gone)
    qWarning().noquote() << gone.error();
  // Taken before the write, so that a later attempt's write turns this attempt's cleanup into a
  // no-op.
  const quint64 credentialsWrite = tunnel::nextCredentialsWrite();
  const Status written = co_await app().platform.createPrivateFile(
      authPath, (_vpnUsername + QLatin1Char('\n') + _vpnPassword).toUtf8());
  if (!written) {
    qWarning().noquote() << "Cannot write the VPN credentials:" << written.error();
    if (attempt == attempt_ && mounted()) stopForFailure(tunnel::kEngineNotStarted);
    co_return;
  }

  const ProcessCommand command = engineProcess(hostFamily(), engineDir(), *_configPath, authPath);
  Result<std::shared_ptr<Process>> started = co_await app().platform.start(command);
  if (!started) {
    qWarning().noquote() << "Cannot start the VPN engine:" << started.error();
    // Removed only when no newer write has happened since, because a newer attempt may be using
    // the same path.
    if (tunnel::lastCredentialsWrite() == credentialsWrite) app().platform.deleteFile(authPath);
    if (attempt == attempt_ && mounted()) stopForFailure(tunnel::kEngineNotStarted);
    co_return;
  }
  _vpnProcess = std::move(started).value();
  // From here the outputEnded handler below takes over the removal of the credentials file.
  watchEngine(_vpnProcess, authPath, credentialsWrite);
  // Left while the engine was starting: as when leaving later, the shell is told to end and
  // the engine keeps running.
  if (!mounted()) _vpnProcess->terminate();
}

void ConnectPageState::watchEngine(std::shared_ptr<Process> process, QString authPath,
                                   quint64 credentialsWrite) {
  // The subscription outlives the screen (chunks are still printed), but must not keep it alive.
  std::weak_ptr<ConnectPageState> weak = self<ConnectPageState>();
  // The process itself is the connection context, so both handlers are dropped along with it; raw
  // is captured only to compare it with the screen's current process.
  Process* raw = process.get();
  auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
  QObject::connect(raw, &Process::outputChunk, raw, [weak, decoder](const QByteArray& bytes) {
    // Stateful decoding: a character split between two chunks is still decoded.
    QString chunk = decoder->decode(bytes);
    if (decoder->hasError()) {
      qWarning().noquote() << "VPN engine output is not valid UTF-8; chunk ignored";
      *decoder = QStringDecoder(QStringDecoder::Utf8);
      return;
    }
    if (auto state = weak.lock()) {
      state->_onEngineOutput(chunk);
    } else {
      // Once the screen is gone, output is still logged but no longer classified.
      qInfo().noquote() << chunk;
    }
  });
  Platform* platform = &app().platform;
  QObject::connect(raw, &Process::outputEnded, raw,
                   [weak, raw, platform, authPath, credentialsWrite] {
                     // Runs whether or not the screen still exists, so the file is removed even
                     // after the screen has left.
                     if (tunnel::lastCredentialsWrite() == credentialsWrite)
                       platform->deleteFile(authPath);
                     auto state = weak.lock();
                     // Only the current engine of a mounted screen may stop the connection, so an
                     // older process ending after a reconnect is ignored.
                     if (!state || state->_vpnProcess.get() != raw || !state->mounted()) return;
                     // An engine that exited without a marker: never keep counting for it.
                     if (state->_isConnecting || state->_isConnected)
                       state->stopForFailure(tunnel::kEngineExited);
                   });
}

void ConnectPageState::_onEngineOutput(const QString& chunk) {
  qInfo().noquote() << chunk;
  if (!mounted()) return;
  // A chunk can hold several markers; they are applied in order, and mounted is checked again
  // before each one.
  for (const MarkerHit& hit : classifyEngineChunk(chunk)) {
    if (!mounted()) return;
    if (hit.stop) {
      stopForFailure(hit.message);
    } else {
      // A success marker ends the connecting phase and cancels the connect limit, so that timer
      // cannot call stopForFailure later.
      _isConnected = true;
      _isConnecting = false;
      connectLimit_.reset();
      rebuild();
      app().messenger.show(hit.message);
    }
  }
}

void ConnectPageState::stopForFailure(const QString& message) {
  if (mounted()) app().messenger.show(message);
  // Not awaited: the flags, the timer and the view below are reset without waiting for the engines
  // to stop.
  _disconnectVpn();
  _isConnected = false;
  _isConnecting = false;
  connectLimit_.reset();
  stopElapsedTimer();
  _elapsedSeconds = 0;
  rebuild();
}

QCoro::Task<> ConnectPageState::_disconnectVpn() {
  auto self = this->self<ConnectPageState>();
  PreferenceStore& prefs = app().prefs;
  // The stored connection keys are removed before the first await.
  prefs.remove(prefkeys::kVpnConnected);
  prefs.remove(prefkeys::kVpnConnectedTime);
  prefs.remove(prefkeys::kVpnServer);
  co_await stopEngines(app().platform);
  // The process this screen started, if any, is also told to terminate.
  if (_vpnProcess) _vpnProcess->terminate();
}

QCoro::Task<bool> ConnectPageState::checkOpenVpnAdapter() {
  auto self = this->self<ConnectPageState>();
  const RunResult run = co_await app().platform.run(adapterListerProcess(hostFamily()));
  // A failed lister run is logged with its error output and counts as no adapter.
  if (run.exitCode != 0) {
    qWarning().noquote() << "Error checking TAP adapter: " +
                                QString::fromLocal8Bit(run.errorOutput);
    co_return false;
  }
  co_return checkAdapterOutput(run.exitCode, QString::fromLocal8Bit(run.output));
}

}  // namespace orv
