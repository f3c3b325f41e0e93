#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "app/screen_state.h"
#include "core/json.h"
#include "core/result.h"
#include "core/server_search.h"
#include "screens/server_list_model.h"

namespace orv {

// The server selection screen. On creation it makes sure credentials and a service are stored,
// loads that service's servers grouped by country and fetches the VPN details the engine needs
// later. It shows a random pick of recommended servers and every server by country with a
// search, and signs the user out from its menu.
class DashboardScreenState : public ScreenState {
  Q_OBJECT
  Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY rebuilt)
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY rebuilt)
  Q_PROPERTY(bool noActiveService READ noActiveService NOTIFY rebuilt)
  Q_PROPERTY(bool isLoadingRecommended READ isLoadingRecommended NOTIFY rebuilt)
  Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
  // What the All Locations tab shows: "list", "purchase", "noResults" or "progress".
  Q_PROPERTY(QString allLocationsView READ allLocationsView NOTIFY rebuilt)
  Q_PROPERTY(QObject* recommendedModel READ recommendedModel CONSTANT)
  Q_PROPERTY(QObject* allLocationsModel READ allLocationsModel CONSTANT)
  Q_PROPERTY(QVariantList menuEntries READ menuEntries CONSTANT)

 public:
  static constexpr int kRecommendedCount = 5;
  static constexpr int kTabCount = 2;

  explicit DashboardScreenState(AppContext& app);
  ~DashboardScreenState() override;

  QString viewSource() const override { return QStringLiteral("qrc:/qml/DashboardScreen.qml"); }
  QString name() const override { return QStringLiteral("/dashboard"); }
  void initState() override;
  void dispose() override;

  // The view's handlers.
  Q_INVOKABLE void onSearchChanged(const QString& text);
  Q_INVOKABLE void onMenuSelected(const QString& value);
  Q_INVOKABLE void buyVpn();

  // The loading sequence and its steps. Each step ends with an error (printed, never shown)
  // when a stored value cannot be decoded; the sequence stops there.
  QCoro::Task<void> _initializeDashboard();
  QCoro::Task<Status> _loadEmail();
  QCoro::Task<Result<QList<Json>>> _getUserServices();
  QCoro::Task<Status> _loadSelectedService();
  QCoro::Task<Status> _loadServers();
  QCoro::Task<Status> _getServiceDetails();
  QList<Json> _getAllServers() const;
  // Draws a new pick; called by every rebuild, never rebuilds itself.
  QList<Json> _getRecommendedServers();

  // The menu and the cards; exposed so tests can await them.
  QCoro::Task<void> _refresh();
  QCoro::Task<void> _confirmLogout();
  QCoro::Task<void> _logout();
  QCoro::Task<void> _disconnectVpn();
  QCoro::Task<void> _handleConnect(Json server, CardVariant variant);
  QCoro::Task<void> _handleDisconnect();
  // Returns false when the task killer could not be started.
  QCoro::Task<bool> _disconnectFromCard();
  QCoro::Task<void> _buyVpn();

  // The visible country groups for the present query.
  QList<CountryGroup> _buildServersByCountryFiltered() const;

  QString searchQuery() const { return _searchQuery; }
  bool isRefreshing() const { return _isRefreshing; }
  bool noActiveService() const { return _noActiveService; }
  bool isLoadingRecommended() const { return _isLoadingRecommended; }
  int currentTab() const { return _tabController; }
  void setCurrentTab(int index);
  QString allLocationsView() const { return allLocationsView_; }
  ServerListModel* recommendedModel() { return &recommendedModel_; }
  ServerListModel* allLocationsModel() { return &allLocationsModel_; }
  QVariantList menuEntries() const;
  const Json& serversByCountry() const { return _serversByCountry; }
  const std::optional<Json>& connectedServer() const { return _connectedServer; }
  const QList<Json>& recommendedServers() const { return _recommendedServers; }

 signals:
  void rebuilt();
  void currentTabChanged();
  // The loading sequence has run to its end or stopped at a step.
  void loadingFinished();

 public:
  // Takes a loaded server map (from the billing server, or a test) with its search index;
  // the caller rebuilds.
  void setServers(Json serversByCountry);

 private:
  QCoro::Task<void> _runLoadingSteps();
  // Announces a new build: a fresh Recommended pick and the All Locations rows.
  void rebuild();
  void openConnectPage(Json server);

  QString _searchQuery;
  Json _serversByCountry = Json::object();
  bool _isRefreshing = false;
  bool _noActiveService = false;
  int _tabController = 0;  // the selected tab
  std::optional<Json> _connectedServer;
  bool _isLoadingRecommended = true;
  QList<Json> _recommendedServers;

  // Derived from _serversByCountry at each load, so keystrokes only scan and index.
  ServerIndex index_;
  std::vector<const Json*> countryServers_;  // each country's array, in map order
  std::vector<const Json*> allServers_;      // every server, country after country
  QString allLocationsView_ = QStringLiteral("progress");
  ServerListModel recommendedModel_;
  ServerListModel allLocationsModel_;
};

}  // namespace orv
