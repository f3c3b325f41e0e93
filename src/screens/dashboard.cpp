/*
 * Runs the dashboard. A load sequence started from initState restores the recorded connected
 * server, checks the stored account, finds or fetches a selected service, fetches the grouped
 * server list and then the VPN details, and any failing step ends it. setServers keeps the server
 * map and builds an index plus raw pointers into it, from which rebuild fills the Recommended and
 * All Locations list models. Card presses from both models lead to connect or disconnect handlers,
 * which confirm through a dialog, clear the connection keys, stop the engines and push the connect
 * screen. Every coroutine holds self and checks mounted() after awaiting.
 */
#include "screens/dashboard.h"

#include <QDebug>
#include <QVariantMap>
#include <algorithm>
#include <numeric>
#include <random>

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/navigator.h"
#include "app/pages.h"
#include "core/api_service.h"
#include "core/deployment_settings.h"
#include "core/engine_commands.h"
#include "core/preference_store.h"
#include "core/records.h"
#include "platform/platform.h"
#include "screens/engine_stop.h"

namespace orv {
namespace {

const QString kLogin = QStringLiteral("/login");

// An error the user never sees: the step that met it ends the sequence.
Status loadError(const QString& what) {
  // The message is logged with a "Dashboard:" prefix and also carried in the failure, so a step
  // that returns it makes _runLoadingSteps stop at its Status check.
  qWarning().noquote() << "Dashboard:" << what;
  return Status::failure(what);
}

// True only for an object that has the member with a non-null value; any non-object record, such
// as an array or a string, counts as lacking it.
bool hasNonNull(const Json& record, const char* name) {
  if (!record.is_object()) return false;
  const auto it = record.find(name);
  return it != record.end() && !it->is_null();
}

// Every path that clears a connection ends with the same three keys gone.
void removeConnectionKeys(PreferenceStore& prefs, std::initializer_list<QString> keys) {
  for (const QString& key : keys) prefs.remove(key);  // not awaited: memory changes at once
}

std::shared_ptr<DialogRequest> disconnectDialog(const QString& question) {
  auto dialog = std::make_shared<DialogRequest>();
  dialog->title = QStringLiteral("Disconnect VPN");
  dialog->text = question;
  dialog->cancelText = QStringLiteral("Cancel");
  dialog->confirmText = QStringLiteral("Yes");
  dialog->look = QStringLiteral("disconnect");
  return dialog;
}

}  // namespace

DashboardScreenState::DashboardScreenState(AppContext& app) : ScreenState(app) {
  // The pressed card's record arrives as a copy, so a rebuild during the dialog is harmless.
  for (ServerListModel* model : {&recommendedModel_, &allLocationsModel_}) {
    connect(model, &ServerListModel::buttonPressed, this,
            [this](const Json& server, CardVariant variant) {
              // A card that already shows the connected server disconnects; every other variant,
              // Switch included, takes the connect path, which decides for itself whether to ask
              // first.
              if (variant == CardVariant::Connected)
                _handleDisconnect();
              else
                _handleConnect(server, variant);
            });
  }
}

DashboardScreenState::~DashboardScreenState() = default;

void DashboardScreenState::initState() {
  // Tab 0 is selected and the models are built once before any data arrives, so with no groups, no
  // search and a service not yet ruled out, the view starts in "progress".
  _tabController = 0;
  rebuild();
  _initializeDashboard();  // nobody waits for the sequence
}

void DashboardScreenState::dispose() { ScreenState::dispose(); }

void DashboardScreenState::setCurrentTab(int index) {
  // Out-of-range indexes and the current tab are ignored, so currentTabChanged fires only on a
  // real change; for example, -1 does nothing.
  if (index < 0 || index >= kTabCount || index == _tabController) return;
  _tabController = index;
  emit currentTabChanged();
}

QVariantList DashboardScreenState::menuEntries() const {
  auto entry = [](const char* text, const char* value) {
    return QVariantMap{{QStringLiteral("text"), QString::fromLatin1(text)},
                       {QStringLiteral("value"), QString::fromLatin1(value)}};
  };
  return {entry("Settings", "settings"), entry("Refresh VPN Servers", "refresh"),
          entry("Logout", "logout")};
}

// --- Loading -----------------------------------------------------------------------------

QCoro::Task<void> DashboardScreenState::_initializeDashboard() {
  auto self = this->self<DashboardScreenState>();
  // loadingFinished is emitted whether the steps ran to the end or stopped early, and without a
  // mounted() check.
  QCoro::Task<void> steps = _runLoadingSteps();
  co_await steps;
  emit loadingFinished();
}

QCoro::Task<void> DashboardScreenState::_runLoadingSteps() {
  auto self = this->self<DashboardScreenState>();
  // A recorded tunnel is restored first so that the cards can mark it; a missing or empty value
  // leaves _connectedServer unset, while text that is not a JSON object ends the whole load.
  const std::optional<QString> stored = app().prefs.readText(prefkeys::kVpnServer);
  if (stored && !stored->isEmpty()) {
    Result<Json> decoded = parseJson(*stored);
    if (!decoded) {
      loadError(QStringLiteral("the stored connected server is not JSON"));
      co_return;
    }
    if (!decoded->is_object()) {
      loadError(QStringLiteral("the stored connected server is not a record"));
      co_return;
    }
    if (!mounted()) co_return;
    _connectedServer = std::move(decoded).value();
    rebuild();
  }
  // Each step returns a Status; the first failure stops the chain, so the VPN details are asked
  // for only after the server list step succeeded.
  if (!(co_await _loadEmail())) co_return;
  if (!(co_await _loadSelectedService())) co_return;
  if (!(co_await _loadServers())) co_return;
  co_await _getServiceDetails();
}

QCoro::Task<Status> DashboardScreenState::_loadEmail() {
  auto self = this->self<DashboardScreenState>();
  const Result<std::optional<QString>> email = app().prefs.readAccountEmail();
  if (!email) co_return loadError(QStringLiteral("the stored e-mail does not decode"));
  // A missing e-mail sends the user to sign-in but still reports success, so the later steps go on
  // to run.
  if (!email.value()) {
    if (mounted()) app().navigator.replace(kLogin);
    co_return success();
  }
  if (mounted()) rebuild();
  co_return success();
}

QCoro::Task<Result<QList<Json>>> DashboardScreenState::_getUserServices() {
  auto self = this->self<DashboardScreenState>();
  const Result<std::optional<QString>> email = app().prefs.readAccountEmail();
  const Result<std::optional<QString>> password = app().prefs.readAccountPassword();
  if (!email)
    co_return Error{loadError(QStringLiteral("the stored e-mail does not decode")).error()};
  if (!password)
    co_return Error{loadError(QStringLiteral("the stored password does not decode")).error()};
  // Missing credentials lead to sign-in and an empty list, which _loadSelectedService treats as
  // having no active service.
  if (!email.value() || !password.value()) {
    if (mounted()) app().navigator.replace(kLogin);
    co_return QList<Json>{};
  }
  const QString userId = app().prefs.readText(prefkeys::kVpnUserId).value_or(QString());
  FormFields fields =
      app().api.signedFields(QStringLiteral("getservices"), *email.value(), *password.value());
  fields.append(FormField{QStringLiteral("u"), userId});
  QCoro::Task<Json> request = app().api.post(std::move(fields));
  const Json reply = co_await request;
  qInfo().noquote() << "User services response:" << toJsonText(withoutPasswords(reply));

  QList<Json> services;
  // Any reply other than an object with result "success" and an array under data gives an empty
  // list, not an error; a single non-object entry in the array fails the whole call.
  const bool success = reply.is_object() && reply.value("result", Json()) == "success";
  if (!success) co_return services;
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) co_return services;
  for (const Json& service : *data) {
    if (!service.is_object())
      co_return Error{loadError(QStringLiteral("a service in the reply is not a record")).error()};
    services.append(service);
  }
  co_return services;
}

QCoro::Task<Status> DashboardScreenState::_loadSelectedService() {
  auto self = this->self<DashboardScreenState>();
  const std::optional<QString> stored = app().prefs.readText(prefkeys::kSelectedService);
  if (stored) {
    Result<Json> decoded = parseJson(*stored);
    if (!decoded) co_return loadError(QStringLiteral("the stored service is not JSON"));
    // A stored choice stands as long as it names a product, whatever its status.
    if (hasNonNull(decoded.value(), "pid")) co_return success();
  }

  // Reached when nothing is stored, or when the stored record has no non-null pid.
  QCoro::Task<Result<QList<Json>>> asking = _getUserServices();
  const Result<QList<Json>> services = co_await asking;
  if (!services) co_return Status::failure(services.error());
  if (!mounted()) co_return success();

  const Json* firstActive = nullptr;
  for (const Json& service : services.value()) {
    // Letter case is forgiven; surrounding spaces are not.
    if (hasNonNull(service, "pid") && records::serviceStatus(service).toLower() == "active") {
      firstActive = &service;
      break;
    }
  }
  // The chosen service is stored and the server list is loaded at once, and that load's Status
  // becomes this step's result. With no active service, the stored choice is removed and
  // _noActiveService switches All Locations to the purchase view.
  if (firstActive) {
    QString text = toJsonText(*firstActive);
    QCoro::Task<Status> writing =
        app().prefs.writeText(prefkeys::kSelectedService, std::move(text));
    co_await writing;
    QCoro::Task<Status> loading = _loadServers();
    co_return co_await loading;
  }
  QCoro::Task<Status> removing = app().prefs.remove(prefkeys::kSelectedService);
  co_await removing;
  _noActiveService = true;
  if (mounted()) rebuild();
  co_return success();
}

QCoro::Task<Status> DashboardScreenState::_loadServers() {
  auto self = this->self<DashboardScreenState>();
  const Result<std::optional<QString>> email = app().prefs.readAccountEmail();
  const Result<std::optional<QString>> password = app().prefs.readAccountPassword();
  if (!email) co_return loadError(QStringLiteral("the stored e-mail does not decode"));
  if (!password) co_return loadError(QStringLiteral("the stored password does not decode"));
  const std::optional<QString> stored = app().prefs.readText(prefkeys::kSelectedService);
  // Missing credentials or no selected service is not an error: the step succeeds without fetching
  // anything, and the lists stay empty.
  if (!email.value() || !password.value() || !stored) co_return success();
  Result<Json> service = parseJson(*stored);
  if (!service) co_return loadError(QStringLiteral("the stored service is not JSON"));
  // A service without a non-null pid still asks for servers, with an empty pid field.
  const QString pid =
      hasNonNull(service.value(), "pid") ? renderAsText(service.value()["pid"]) : QString();

  FormFields fields = app().api.signedFields(QStringLiteral("getserversbygroup"), *email.value(),
                                             *password.value());
  fields.append(FormField{QStringLiteral("pid"), pid});
  QCoro::Task<Result<ServerMap>> request = app().api.getServerList(std::move(fields));
  Result<ServerMap> servers = co_await request;
  // A reply for a closed dashboard may land after a sign-out emptied the store: drop it.
  if (!mounted()) co_return success();
  if (!servers) co_return loadError(QStringLiteral("server list: ") + servers.error());

  app().prefs.writeText(prefkeys::kServersByCountry, toJsonText(servers.value()));  // not awaited
  // setServers replaces the map and every pointer into it before rebuild turns those pointers into
  // rows.
  setServers(std::move(servers).value());
  rebuild();
  co_return success();
}

QCoro::Task<Status> DashboardScreenState::_getServiceDetails() {
  auto self = this->self<DashboardScreenState>();
  const Result<std::optional<QString>> email = app().prefs.readAccountEmail();
  const Result<std::optional<QString>> password = app().prefs.readAccountPassword();
  if (!email) co_return loadError(QStringLiteral("the stored e-mail does not decode"));
  if (!password) co_return loadError(QStringLiteral("the stored password does not decode"));
  // Unlike the other steps, this one also treats an empty e-mail or password as signed out.
  if (!email.value() || !password.value() || email.value()->isEmpty() ||
      password.value()->isEmpty()) {
    if (mounted()) app().navigator.replace(kLogin);
    co_return success();
  }
  const QString userId = app().prefs.readText(prefkeys::kVpnUserId).value_or(QString());
  FormFields fields =
      app().api.signedFields(QStringLiteral("getvpndetails"), *email.value(), *password.value());
  fields.append(FormField{QStringLiteral("u"), userId});
  QCoro::Task<Json> request = app().api.post(std::move(fields));
  const Json reply = co_await request;
  if (!mounted()) co_return success();  // late reply: see _loadServers

  // An unsuccessful reply ends the step silently. A successful one must carry an object, array or
  // string under data, and an empty one ("", [] or {}) stores nothing, so the previous kVpnDetails
  // stays.
  if (!reply.is_object() || reply.value("result", Json()) != "success") co_return success();
  const auto data = reply.find("data");
  if (data == reply.end() || !(data->is_object() || data->is_array() || data->is_string()))
    co_return loadError(QStringLiteral("the VPN details are missing from a successful reply"));
  const bool empty =
      data->is_string() ? data->get_ref<const std::string&>().empty() : data->empty();
  if (empty) co_return success();
  QString text = toJsonText(*data);
  QCoro::Task<Status> writing = app().prefs.writeText(prefkeys::kVpnDetails, std::move(text));
  co_await writing;
  co_return success();
}

QList<Json> DashboardScreenState::_getAllServers() const {
  // Copies each record out of the pointers collected by setServers, in map order and then list
  // order.
  QList<Json> all;
  all.reserve(static_cast<qsizetype>(allServers_.size()));
  for (const Json* server : allServers_) all.append(*server);
  return all;
}

QList<Json> DashboardScreenState::_getRecommendedServers() {
  // When the map is empty, the early return leaves _isLoadingRecommended true, so rebuild shows no
  // recommended cards.
  _isLoadingRecommended = true;
  const auto total = static_cast<int>(allServers_.size());
  if (total == 0) return {};
  // Only the first few places of a Fisher-Yates shuffle are ever shown, so only those are
  // drawn: the same distribution, without copying thousands of records per keystroke.
  std::vector<int> order(static_cast<size_t>(total));
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 random{std::random_device{}()};
  // With picks = 3 and total = 10: step 0 swaps order[0] with a random slot in 0..9, step 1 swaps
  // order[1] with one in 1..9, and step 2 swaps order[2] with one in 2..9. order[0..2] then name
  // three distinct servers, every set equally likely.
  const int picks = std::min(kRecommendedCount, total);
  for (int i = 0; i < picks; ++i) {
    std::uniform_int_distribution<int> pick(i, total - 1);
    std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(pick(random))]);
  }
  QList<Json> chosen;
  for (int i = 0; i < picks; ++i) chosen.append(*allServers_[static_cast<size_t>(order[i])]);
  _recommendedServers = std::move(chosen);
  _isLoadingRecommended = false;
  return _recommendedServers;
}

QList<CountryGroup> DashboardScreenState::_buildServersByCountryFiltered() const {
  // The index built in setServers does the filtering, using the query lowercased by
  // onSearchChanged.
  return index_.filter(_searchQuery);
}

void DashboardScreenState::setServers(Json serversByCountry) {
  _serversByCountry = std::move(serversByCountry);
  // Anything but an object is replaced by an empty object, so index_ and the pointer lists always
  // see a map.
  if (!_serversByCountry.is_object()) _serversByCountry = Json::object();
  index_ = ServerIndex(_serversByCountry);
  countryServers_.clear();
  allServers_.clear();
  // Non-array entries still get a slot that points at a shared empty array. This keeps
  // countryServers_ at one slot per map entry, in iteration order, which is what rebuild looks up
  // by group.countryIndex.
  static const Json kNoServers = Json::array();
  for (const auto& [country, servers] : _serversByCountry.items()) {
    Q_UNUSED(country);
    countryServers_.push_back(servers.is_array() ? &servers : &kNoServers);
    if (!servers.is_array()) continue;
    // These pointers refer to elements of _serversByCountry and are valid only until the next
    // setServers replaces the map.
    for (const Json& server : servers) allServers_.push_back(&server);
  }
}

void DashboardScreenState::rebuild() {
  // The Recommended tab draws its pick at every build.
  _getRecommendedServers();
  std::vector<ServerListModel::Row> recommended;
  if (!_isLoadingRecommended) {
    for (const Json& server : _recommendedServers)
      recommended.push_back({ServerListModel::Row::Kind::Card, {}, &server});
  }
  // The recommended rows point into _recommendedServers, which is reassigned only at the next
  // rebuild, just before the model is reset again.
  recommendedModel_.reset(std::move(recommended), _connectedServer);

  const QList<CountryGroup> groups = _buildServersByCountryFiltered();
  std::vector<ServerListModel::Row> rows;
  size_t rowCount = 0;
  // Each group takes a heading, its cards and a divider, so 2 rows plus one per server; two
  // countries with 3 and 1 servers give 5 + 3 = 8 rows.
  for (const CountryGroup& group : groups) rowCount += 2 + size_t(group.serverIndexes.size());
  rows.reserve(rowCount);
  for (const CountryGroup& group : groups) {
    rows.push_back({ServerListModel::Row::Kind::Heading, group.country, nullptr});
    const Json& servers = *countryServers_[static_cast<size_t>(group.countryIndex)];
    for (int i : group.serverIndexes)
      rows.push_back({ServerListModel::Row::Kind::Card, {}, &servers[static_cast<size_t>(i)]});
    rows.push_back({ServerListModel::Row::Kind::Divider, {}, nullptr});
  }
  allLocationsModel_.reset(std::move(rows), _connectedServer);

  // The list shows when any group matches. Otherwise the view is the purchase page when no service
  // is active, "noResults" for a search without a match, and progress while nothing has loaded.
  if (!groups.isEmpty())
    allLocationsView_ = QStringLiteral("list");
  else if (_noActiveService)
    allLocationsView_ = QStringLiteral("purchase");
  else if (!_searchQuery.isEmpty())
    allLocationsView_ = QStringLiteral("noResults");
  else
    allLocationsView_ = QStringLiteral("progress");
  emit rebuilt();
}

// --- Search, menu and purchase ----------------------------------------------------------

void DashboardScreenState::onSearchChanged(const QString& text) {
  if (!mounted()) return;
  _searchQuery = text.toLower();  // spaces at either end are part of the query
  rebuild();
}

void DashboardScreenState::onMenuSelected(const QString& value) {
  if (value == QLatin1String("settings"))
    app().navigator.push(QStringLiteral("/settings"));
  else if (value == QLatin1String("refresh"))
    _refresh();
  else if (value == QLatin1String("logout"))
    _confirmLogout();
}

QCoro::Task<void> DashboardScreenState::_refresh() {
  auto self = this->self<DashboardScreenState>();
  if (!mounted()) co_return;
  // _isRefreshing is set for the reload and cleared only if the screen is still mounted once the
  // reload ends.
  _isRefreshing = true;
  rebuild();
  QCoro::Task<Status> loading = _loadServers();
  co_await loading;
  if (!mounted()) co_return;
  _isRefreshing = false;
  rebuild();
}

QCoro::Task<void> DashboardScreenState::_confirmLogout() {
  auto self = this->self<DashboardScreenState>();
  auto dialog = std::make_shared<DialogRequest>();
  dialog->title = QStringLiteral("Logout");
  dialog->text = QStringLiteral("Are you sure you want to log out?");
  dialog->cancelText = QStringLiteral("Cancel");
  dialog->confirmText = QStringLiteral("Logout");
  dialog->look = QStringLiteral("logout");
  QCoro::Task<std::optional<bool>> asking = app().navigator.showDialog(std::move(dialog));
  const std::optional<bool> answer = co_await asking;
  // answer != true covers both a "No" and a dialog closed without an answer (nullopt).
  if (answer != true) co_return;
  QCoro::Task<void> leaving = _logout();
  co_await leaving;
}

QCoro::Task<void> DashboardScreenState::_logout() {
  auto self = this->self<DashboardScreenState>();
  // The selected service and the connection keys are removed first, whether or not clear() then
  // succeeds; its Status is not checked.
  removeConnectionKeys(app().prefs, {prefkeys::kSelectedService, prefkeys::kVpnServer,
                                     prefkeys::kVpnConnected, prefkeys::kVpnConnectedTime});
  QCoro::Task<Status> clearing = app().prefs.clear();
  co_await clearing;
  _disconnectVpn();  // not awaited: the sign-in screen shows before the task killer starts
  if (mounted()) app().navigator.replace(kLogin);
}

QCoro::Task<void> DashboardScreenState::_disconnectVpn() {
  auto self = this->self<DashboardScreenState>();
  removeConnectionKeys(
      app().prefs, {prefkeys::kVpnConnected, prefkeys::kVpnConnectedTime, prefkeys::kVpnServer});
  // Finishes when stopEngines does; its result is ignored here, unlike in _disconnectFromCard.
  QCoro::Task<bool> stopping = stopEngines(app().platform);
  co_await stopping;
}

// --- Cards -------------------------------------------------------------------------------

void DashboardScreenState::openConnectPage(Json server) {
  app().navigator.push(makeConnectPage(app(), std::move(server), true));
}

QCoro::Task<void> DashboardScreenState::_handleConnect(Json server, CardVariant variant) {
  auto self = this->self<DashboardScreenState>();
  // Decided now, not when the card was built: a card may be older than the connection.
  if (!_connectedServer) {
    if (mounted()) openConnectPage(std::move(server));
    co_return;
  }
  if (!mounted()) co_return;
  // With a tunnel recorded, any card other than the connected one asks first: Switch gets the
  // new-server wording, and every other variant gets the disconnect wording.
  auto dialog = disconnectDialog(
      variant == CardVariant::Switch
          ? QStringLiteral("Are you sure you want to connect to new server?")
          : QStringLiteral("Are you sure you want to disconnect from the connected server?"));
  QCoro::Task<std::optional<bool>> asking = app().navigator.showDialog(std::move(dialog));
  const std::optional<bool> answer = co_await asking;
  if (answer != true) co_return;
  QCoro::Task<bool> disconnecting = _disconnectFromCard();
  // The new page opens only after the engines report a stop; if the stop fails, the user stays
  // here, with the connection already cleared from the cards and the store.
  if (!(co_await disconnecting)) co_return;
  if (mounted()) openConnectPage(std::move(server));
}

QCoro::Task<void> DashboardScreenState::_handleDisconnect() {
  auto self = this->self<DashboardScreenState>();
  // A press that arrives after the connection was cleared does nothing.
  if (!_connectedServer || !mounted()) co_return;
  auto dialog =
      disconnectDialog(QStringLiteral("Are you sure you want to disconnect from this server?"));
  QCoro::Task<std::optional<bool>> asking = app().navigator.showDialog(std::move(dialog));
  const std::optional<bool> answer = co_await asking;
  if (answer != true) co_return;
  QCoro::Task<bool> disconnecting = _disconnectFromCard();
  co_await disconnecting;
}

QCoro::Task<bool> DashboardScreenState::_disconnectFromCard() {
  auto self = this->self<DashboardScreenState>();
  // The card state and the keys are cleared before the stop, so the lists stop marking the server
  // even if the stop then fails.
  _connectedServer.reset();
  if (mounted()) rebuild();
  removeConnectionKeys(
      app().prefs, {prefkeys::kVpnServer, prefkeys::kVpnConnected, prefkeys::kVpnConnectedTime});
  QCoro::Task<bool> stopping = stopEngines(app().platform);
  if (!(co_await stopping)) co_return false;
  if (mounted()) app().messenger.show(QStringLiteral("Disconnected from VPN server."));
  co_return true;
}

void DashboardScreenState::buyVpn() { _buyVpn(); }

QCoro::Task<void> DashboardScreenState::_buyVpn() {
  auto self = this->self<DashboardScreenState>();
  const QUrl page = app().deployment.purchasePage();
  // The page is opened only when the platform says it can be opened; otherwise a message shows if
  // the screen is still there. openUrl's own result is ignored.
  QCoro::Task<bool> asking = app().platform.canOpenUrl(page);
  if (co_await asking) {
    QCoro::Task<bool> opening = app().platform.openUrl(page);
    co_await opening;
  } else if (mounted()) {
    app().messenger.show(QStringLiteral("Could not open purchase page."));
  }
}

}  // namespace orv
