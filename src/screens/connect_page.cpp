#include "screens/connect_page.h"

#include <QDebug>
#include <QUrl>
#include <random>

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/navigator.h"
#include "app/pages.h"
#include "core/deployment_settings.h"
#include "core/duration_format.h"
#include "core/preference_store.h"
#include "core/records.h"

namespace orv {

namespace {

const QString kUnnamedServer = QStringLiteral("Unnamed Server");
const QString kUnknownIp = QStringLiteral("Unknown IP");
const QString kUnknownFlag = QStringLiteral("Unknown Flag");

// A record's member as text, or the fallback when it is missing or null.
QString textOr(const Json& record, const char* name, const QString& fallback) {
  if (!record.is_object()) return fallback;
  auto it = record.find(name);
  if (it == record.end() || it->is_null()) return fallback;
  return renderAsText(*it);
}

// Only an absolute web address is worth a request; anything else shows the flag icon.
QString imageSource(const std::optional<QString>& address) {
  if (!address || address->trimmed().isEmpty()) return {};
  const QUrl url(address->trimmed());
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
    return {};
  return url.toString();
}

void removeConnectionKeys(PreferenceStore& prefs) {
  prefs.remove(prefkeys::kVpnConnected);
  prefs.remove(prefkeys::kVpnConnectedTime);
  prefs.remove(prefkeys::kVpnServer);
}

// A stored value that should hold JSON of one kind; anything else ends the step that reads it.
std::optional<Json> storedObject(const QString& key, const QString& text) {
  const Result<Json> parsed = parseJson(text);
  if (!parsed || !parsed->is_object()) {
    qWarning().noquote() << "Stored" << key << "is not a JSON object";
    return std::nullopt;
  }
  return *parsed;
}

}  // namespace

ConnectPageState::ConnectPageState(AppContext& app, Json server, bool connectOnOpen)
    : ScreenState(app), server_(std::move(server)), connectOnOpen_(connectOnOpen) {}

ConnectPageState::~ConnectPageState() = default;

void ConnectPageState::initState() {
  _prefs = &app().prefs;
  writeOvpnfile();
}

void ConnectPageState::afterFirstFrame() {
  if (connectOnOpen_) {
    // Stop whatever tunnel is up first; the connect follows once the engine had time to go.
    _handleDisconnect();
    connectAfterSettle();
  }
  _serverName = textOr(server_, "Name", kUnnamedServer);
  rebuild();
  // Last, because it reads the connection keys that the disconnect above has just removed:
  // a screen opened to connect never restores an old tunnel.
  _checkVpnConnection();
}

QCoro::Task<> ConnectPageState::connectAfterSettle() {
  auto self = this->self<ConnectPageState>();
  co_await app().platform.clock().sleep(kSettleMs);
  // A tap during the wait has connected already; a screen that was left connects nothing.
  if (!mounted() || _isConnecting || _isConnected) co_return;
  co_await _handleConnect();
}

void ConnectPageState::dispose() {
  stopElapsedTimer();
  connectLimit_.reset();
  _isConnected = false;
  _isConnecting = false;
  // Only the shell goes: the engine and the connection keys stay, so the tunnel outlives the
  // screen and the next one can show it.
  if (_vpnProcess) _vpnProcess->terminate();
  ScreenState::dispose();
}

void ConnectPageState::startElapsedTimer() {
  _elapsedTimer = app().platform.clock().schedule(kTickMs, true, [this] {
    if (!_isConnected) return;
    ++_elapsedSeconds;
    rebuild();
  });
}

void ConnectPageState::stopElapsedTimer() { _elapsedTimer.reset(); }

QString ConnectPageState::_formatDuration(qint64 seconds) const { return formatDuration(seconds); }

QString ConnectPageState::serverIp() const { return textOr(server_, "IP", kUnknownIp); }

QString ConnectPageState::stateLine() const {
  if (_isConnecting) return QStringLiteral("CONNECTING...");
  if (_isConnected) return QStringLiteral("TAP TO DISCONNECT");
  return QStringLiteral("TAP TO CONNECT");
}

QString ConnectPageState::recentFlagSource() const { return imageSource(_recentFlag); }

QString ConnectPageState::smartFlagSource() const { return imageSource(_smartFlag); }

QVariantList ConnectPageState::menuEntries() const {
  auto entry = [](const char* text, const char* value) {
    return QVariantMap{{QStringLiteral("text"), QString::fromLatin1(text)},
                       {QStringLiteral("value"), QString::fromLatin1(value)}};
  };
  return {entry("Settings", "settings"), entry("Refresh VPN Servers", "refresh"),
          entry("Logout", "logout")};
}

void ConnectPageState::tapControl() {
  if (_isConnecting) return;
  if (_isConnected) {
    _handleDisconnect();
  } else {
    _handleConnect();
  }
}

QCoro::Task<> ConnectPageState::_handleConnect() {
  auto self = this->self<ConnectPageState>();
  startElapsedTimer();
  PreferenceStore& prefs = app().prefs;
  const QString serverText = toJsonText(server_);
  prefs.writeText(prefkeys::kVpnConnected, QStringLiteral("true"));
  prefs.writeInt(prefkeys::kVpnConnectedTime, app().platform.clock().nowMs());
  prefs.writeText(prefkeys::kVpnServer, serverText);
  prefs.writeText(prefkeys::kRecentServer, serverText);
  if (const auto started = prefs.readInt(prefkeys::kVpnConnectedTime)) {
    _recentTime = QDateTime::fromMSecsSinceEpoch(*started);
    // The card now stands for this attempt: it names the server just recorded as the recent
    // one, not what the screen found when it opened (placeholders for a first connection).
    _recentName = textOr(server_, "Name", kUnnamedServer);
    _recentIp = textOr(server_, "IP", kUnknownIp);
    _recentFlag = textOr(server_, "Flag", kUnknownFlag);
    rebuild();
  }
  co_await _connectVpn();
}

QCoro::Task<> ConnectPageState::_handleDisconnect() {
  auto self = this->self<ConnectPageState>();
  if (mounted()) app().messenger.show(QStringLiteral("Disconnecting..."));
  _disconnectVpn();
  _isConnecting = false;
  _isConnected = false;
  _elapsedSeconds = 0;
  connectLimit_.reset();
  stopElapsedTimer();
  rebuild();
  co_await app().platform.clock().sleep(kSettleMs);
  if (!mounted()) co_return;
  app().messenger.show(QStringLiteral("Disconnected from VPN"));
  removeConnectionKeys(app().prefs);
}

QCoro::Task<> ConnectPageState::_logout() {
  auto self = this->self<ConnectPageState>();
  PreferenceStore& prefs = app().prefs;
  prefs.remove(prefkeys::kSelectedService);
  removeConnectionKeys(prefs);
  const Status cleared = co_await prefs.clear();
  if (!cleared)
    qWarning().noquote() << "Sign-out: the preferences were not cleared:" << cleared.error();
  _disconnectVpn();
  if (mounted()) app().navigator.replace(QStringLiteral("/login"));
}

void ConnectPageState::selectMenu(const QString& value) {
  if (!mounted()) return;
  if (value == QLatin1String("settings")) {
    app().navigator.push(QStringLiteral("/settings"));
  } else if (value == QLatin1String("refresh")) {
    app().navigator.push(QStringLiteral("/dashboard"));
    app().messenger.show(QStringLiteral("Refreshing VPN Servers..."));
  } else if (value == QLatin1String("logout")) {
    confirmLogout();
  }
}

QCoro::Task<> ConnectPageState::confirmLogout() {
  auto self = this->self<ConnectPageState>();
  auto dialog = std::make_shared<DialogRequest>();
  dialog->title = QStringLiteral("Logout");
  dialog->text = QStringLiteral("Are you sure you want to log out?");
  dialog->confirmText = QStringLiteral("Logout");
  dialog->look = QStringLiteral("logout");
  const std::optional<bool> answer = co_await app().navigator.showDialog(dialog);
  if (answer.value_or(false)) co_await _logout();
}

void ConnectPageState::openSupport() {
  const QUrl page = app().deployment.supportPage();
  [](ConnectPageState* state, QUrl url) -> QCoro::Task<> {
    auto self = state->self<ConnectPageState>();
    if (!co_await state->app().platform.openUrl(url))
      qWarning().noquote() << "Cannot open" << url.toString();
  }(this, page);
}

void ConnectPageState::tapSmartLocation() {
  // Nothing to switch to: a dialog would lead to a screen for an empty record.
  if (_smartName.isEmpty()) return;
  const auto ip = records::member(server_, "IP");
  if (ip && *ip == _smartIp) return;
  offerSmartSwitch();
}

QCoro::Task<> ConnectPageState::offerSmartSwitch() {
  auto self = this->self<ConnectPageState>();
  auto request = [] {
    auto dialog = std::make_shared<DialogRequest>();
    dialog->title = QStringLiteral("Switch to Smart Location?");
    dialog->text = QStringLiteral("Are you sure you want to switch to Smart Location?");
    return dialog;
  };
  // "Yes" leaves the dialog open beneath the new screen, so that going back shows it again.
  // The navigator takes an answered dialog off the stack, so the same question goes back on
  // before the new screen is pushed above it, and is answered again from there.
  auto pending = app().navigator.showDialog(request());
  for (;;) {
    const std::optional<bool> answer = co_await std::move(pending);
    if (!answer.value_or(false) || !mounted()) co_return;
    pending = app().navigator.showDialog(request());
    app().navigator.push(makeConnectPage(app(), _smartServer, true));
  }
}

QCoro::Task<> ConnectPageState::_checkVpnConnection() {
  auto self = this->self<ConnectPageState>();
  PreferenceStore& prefs = app().prefs;
  _prefs = &prefs;
  if (const Status opened = co_await prefs.open(); !opened) {
    qWarning().noquote() << "Preferences unavailable:" << opened.error();
    co_return;
  }
  if (!mounted()) co_return;
  checkOpenVpnAdapter();

  // The smart server: one of every stored server, drawn afresh each time the screen opens.
  if (const auto stored = prefs.readText(prefkeys::kServersByCountry)) {
    const Result<Json> parsed = parseJson(*stored);
    if (parsed && parsed->is_object()) {
      std::vector<const Json*> all;
      for (const auto& [country, list] : parsed->items()) {
        if (!list.is_array()) continue;
        for (const Json& record : list)
          if (record.is_object()) all.push_back(&record);
      }
      if (!all.empty()) {
        std::mt19937_64 random{std::random_device{}()};
        const Json& pick = *all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(random)];
        _smartServer = pick;
        prefs.writeText(prefkeys::kSmartServer, toJsonText(pick));
        _smartName = textOr(pick, "Name", QString());
        _smartIp = textOr(pick, "IP", QString());
        _smartFlag = textOr(pick, "Flag", QString()).toLower();
        rebuild();
      }
    } else {
      qWarning().noquote() << "Stored servers_by_country is not a JSON object";
    }
  }

  // The Recent Connection card. Without a stored server there is no flag address to ask for:
  // the card shows the flag icon.
  if (const auto recent = prefs.readText(prefkeys::kRecentServer)) {
    const auto record = storedObject(prefkeys::kRecentServer, *recent);
    if (!record) co_return;
    _recentName = textOr(*record, "Name", kUnnamedServer);
    _recentIp = textOr(*record, "IP", kUnknownIp);
    _recentFlag = textOr(*record, "Flag", kUnknownFlag);
    if (const auto started = prefs.readInt(prefkeys::kVpnConnectedTime))
      _recentTime = QDateTime::fromMSecsSinceEpoch(*started);
  } else {
    _recentName = kUnnamedServer;
    _recentIp = kUnknownIp;
    _recentFlag.reset();
    _recentTime.reset();
  }
  rebuild();

  const QString recentConnected =
      prefs.readText(prefkeys::kRecentConnectedServer).value_or(QString());
  if (prefs.readText(prefkeys::kVpnConnected) == QStringLiteral("true")) {
    const auto tunnelText = prefs.readText(prefkeys::kVpnServer);
    if (!tunnelText) co_return;
    const auto tunnel = storedObject(prefkeys::kVpnServer, *tunnelText);
    if (!tunnel) co_return;
    // The recorded tunnel is this screen's when the addresses match; a missing one counts as
    // the empty text on either side.
    if (records::text(*tunnel, "IP") != records::text(server_, "IP")) co_return;
    _isConnected = true;
    _isConnecting = false;
    rebuild();
    const auto started = prefs.readInt(prefkeys::kVpnConnectedTime);
    if (!started) co_return;
    // Truncated toward zero; a start recorded in the future by a wrong clock counts below 0.
    _elapsedSeconds = (app().platform.clock().nowMs() - *started) / 1000;
    rebuild();
    Json source = *tunnel;
    if (!recentConnected.isEmpty()) {
      const auto stored = storedObject(prefkeys::kRecentConnectedServer, recentConnected);
      if (!stored) co_return;
      source = *stored;
    }
    _recentIp = textOr(source, "IP", kUnknownIp);
    _recentFlag = textOr(source, "Flag", kUnknownFlag);
    Json card = Json::object();
    card["Name"] = _recentName.value_or(kUnnamedServer).toStdString();
    card["IP"] = _recentIp->toStdString();
    card["Flag"] = _recentFlag->toStdString();
    prefs.writeText(prefkeys::kRecentConnectedServer, toJsonText(card));
    _recentTime = QDateTime::fromMSecsSinceEpoch(*started);
    _recentIp = textOr(*tunnel, "IP", kUnknownIp);
    _recentFlag = textOr(*tunnel, "Flag", kUnknownFlag);
    rebuild();
    if (mounted()) startElapsedTimer();
  } else {
    QString ip = kUnknownIp;
    if (!recentConnected.isEmpty()) {
      const auto stored = storedObject(prefkeys::kRecentConnectedServer, recentConnected);
      if (!stored) co_return;
      ip = textOr(*stored, "IP", kUnknownIp);
      _recentFlag = textOr(*stored, "Flag", kUnknownFlag);
    }
    _recentIp = ip;
    // The screen is idle here, unless the user has started a connect meanwhile, which stays.
    if (ip == kUnknownIp) {
      _recentTime.reset();
    } else {
      _recentTime = QDateTime::fromMSecsSinceEpoch(app().platform.clock().nowMs());
    }
    rebuild();
  }
}

}  // namespace orv
