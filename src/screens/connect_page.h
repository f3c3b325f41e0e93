#pragma once

// The connection screen: one server, the control that connects and disconnects it, how long
// the tunnel has been up, the most recent connection and a "smart" suggestion. The engine side
// (files, start, output, stop) lives in tunnel_control.cpp; the screen's sequences and what it
// restores when it opens live in connect_page.cpp.

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QVariantList>
#include <memory>
#include <optional>

#include "app/screen_state.h"
#include "core/json.h"
#include "platform/platform.h"

namespace orv {

class PreferenceStore;

class ConnectPageState : public ScreenState {
  Q_OBJECT
  Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
  Q_PROPERTY(QString serverIp READ serverIp CONSTANT)
  Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY changed)
  Q_PROPERTY(bool isConnected READ isConnected NOTIFY changed)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)
  Q_PROPERTY(QString stateLine READ stateLine NOTIFY changed)
  Q_PROPERTY(bool hasRecent READ hasRecent NOTIFY changed)
  Q_PROPERTY(QString recentName READ recentName NOTIFY changed)
  Q_PROPERTY(QString recentIp READ recentIp NOTIFY changed)
  Q_PROPERTY(QString recentFlagSource READ recentFlagSource NOTIFY changed)
  Q_PROPERTY(QString smartName READ smartName NOTIFY changed)
  Q_PROPERTY(QString smartIp READ smartIp NOTIFY changed)
  Q_PROPERTY(QString smartFlagSource READ smartFlagSource NOTIFY changed)
  Q_PROPERTY(QVariantList menuEntries READ menuEntries CONSTANT)

 public:
  static constexpr int kTickMs = 1000;
  static constexpr int kSettleMs = 2000;
  // How long an attempt may stay connecting. An unreachable server makes the engine retry
  // without ever printing a marker, which would leave the user with a disabled control.
  static constexpr int kConnectLimitMs = 60'000;

  ConnectPageState(AppContext& app, Json server, bool connectOnOpen);
  ~ConnectPageState() override;

  QString viewSource() const override { return QStringLiteral("qrc:/qml/ConnectPage.qml"); }
  QString name() const override { return QStringLiteral("ConnectPage"); }
  void initState() override;
  void dispose() override;

  // Tunnel control (tunnel_control.cpp).
  QCoro::Task<> writeOvpnfile();
  QCoro::Task<> _connectVpn();
  void _onEngineOutput(const QString& chunk);
  QCoro::Task<> _disconnectVpn();
  QCoro::Task<bool> checkOpenVpnAdapter();

  // The screen's sequences (connect_page.cpp).
  QCoro::Task<> _handleConnect();
  QCoro::Task<> _handleDisconnect();
  QCoro::Task<> _logout();
  QCoro::Task<> _checkVpnConnection();
  QString _formatDuration(qint64 seconds) const;

  // What the view forwards.
  Q_INVOKABLE void tapControl();
  Q_INVOKABLE void tapSmartLocation();
  Q_INVOKABLE void tapRecentConnection() {}
  Q_INVOKABLE void openSupport();
  Q_INVOKABLE void selectMenu(const QString& value);

  const Json& server() const { return server_; }
  bool connectOnOpen() const { return connectOnOpen_; }
  QString serverName() const { return _serverName; }
  QString serverIp() const;
  bool isConnecting() const { return _isConnecting; }
  bool isConnected() const { return _isConnected; }
  qint64 elapsedSeconds() const { return _elapsedSeconds; }
  QString elapsedText() const { return _formatDuration(_elapsedSeconds); }
  QString stateLine() const;
  bool hasRecent() const { return _recentTime.has_value(); }
  std::optional<QDateTime> recentTime() const { return _recentTime; }
  QString recentName() const { return _recentName.value_or(QString()); }
  QString recentIp() const { return _recentIp.value_or(QString()); }
  std::optional<QString> recentFlag() const { return _recentFlag; }
  QString recentFlagSource() const;
  QString smartName() const { return _smartName; }
  QString smartIp() const { return _smartIp; }
  QString smartFlag() const { return _smartFlag; }
  QString smartFlagSource() const;
  const Json& smartServer() const { return _smartServer; }
  QVariantList menuEntries() const;
  std::optional<QString> configPath() const { return _configPath; }
  std::shared_ptr<Process> vpnProcess() const { return _vpnProcess; }
  qint64 vpnId() const { return _vpnId; }
  bool elapsedTimerRunning() const { return _elapsedTimer != nullptr; }

 signals:
  void changed();

 protected:
  void afterFirstFrame() override;

 private:
  // Leaves connecting or connected for idle after a failure: the message, the tunnel's stop
  // (not waited for), the count back to 0.
  void stopForFailure(const QString& message);
  void startElapsedTimer();
  void stopElapsedTimer();
  void rebuild() { emit changed(); }
  QCoro::Task<> connectAfterSettle();
  QCoro::Task<> confirmLogout();
  QCoro::Task<> offerSmartSwitch();
  void watchEngine(std::shared_ptr<Process> process, QString authPath, quint64 credentialsWrite);
  QString engineDir() const;

  const Json server_;
  const bool connectOnOpen_;

  bool _isConnecting = false;
  bool _isConnected = false;
  std::optional<QString> _configPath;
  std::shared_ptr<Process> _vpnProcess;
  QString _vpnUsername;
  qint64 _vpnId = 0;
  QString _vpnPassword;
  PreferenceStore* _prefs = nullptr;

  QString _serverName = QStringLiteral("Unnamed Server");
  std::optional<QDateTime> _recentTime;
  std::optional<QString> _recentName;
  std::optional<QString> _recentIp;
  std::optional<QString> _recentFlag;
  std::unique_ptr<TimerHandle> _elapsedTimer;
  qint64 _elapsedSeconds = 0;
  QString _smartName;
  QString _smartIp;
  QString _smartFlag;
  Json _smartServer = Json::object();

  // The attempt that the connecting limit and the engine's end belong to.
  quint64 attempt_ = 0;
  std::unique_ptr<TimerHandle> connectLimit_;
};

}  // namespace orv
