#include "screens/settings.h"

#include <QDebug>

#include "app/app_context.h"
#include "app/navigator.h"
#include "core/api_service.h"
#include "core/date_format.h"
#include "core/html_entities.h"
#include "core/preference_store.h"
#include "core/records.h"
#include "screens/manage_services.h"

namespace orv {
namespace {

// The active record to show: the stored selection when it is still active, else the first
// active one. nullopt when the stored selection cannot be read, which ends the load.
std::optional<Json> chooseService(const Json& active, const std::optional<QString>& stored) {
  if (!stored) return active.front();
  const Result<Json> selection = parseJson(*stored);
  if (!selection || !selection->is_object()) return std::nullopt;
  // Numeric and textual pids with the same digits are the same service: the server has sent
  // both over time.
  const std::optional<QString> pid = records::member(*selection, "pid");
  if (pid) {
    for (const Json& record : active) {
      if (records::member(record, "pid") == pid) return record;
    }
  }
  return active.front();
}

}  // namespace

void SettingsScreenState::initState() {
  _serviceNameController = std::make_unique<TextController>(_serviceName);
  // The view is built as the screen goes on the stack, before this runs: it reads the row's
  // text again now that the holder exists.
  emit changed();
  _loadUserServerDetails();
}

void SettingsScreenState::dispose() {
  _serviceNameController.reset();
  ScreenState::dispose();
}

QString SettingsScreenState::servicesRowText() const {
  const QString text = serviceNameText();
  return text.isEmpty() ? QStringLiteral("No services available")
                        : QStringLiteral("Selected: ") + text;
}

QString SettingsScreenState::_formatDate(const std::optional<QString>& due) {
  return formatDate(due);
}

QString SettingsScreenState::_getDaySuffix(int day) { return getDaySuffix(day); }

QString SettingsScreenState::infoCardIcon(const QString& title) {
  const QString key = title.toLower();
  if (key == QLatin1String("email")) return QStringLiteral("email");
  if (key == QLatin1String("active device")) return QStringLiteral("devices");
  if (key == QLatin1String("expiry date")) return QStringLiteral("calendar");
  return QStringLiteral("info");
}

void SettingsScreenState::openManageServices() { _openManageServices(); }

QCoro::Task<> SettingsScreenState::_openManageServices() {
  auto self = this->self<SettingsScreenState>();
  auto page = ScreenState::create<ManageServicesPageState>(app(), _userServices);
  co_await app().navigator.pushAndWait(std::move(page));
  // Choosing a service clears the whole stack, this screen included: a reload then would only
  // send a request nobody shows.
  if (!mounted()) co_return;
  co_await _loadUserServerDetails();
}

QCoro::Task<> SettingsScreenState::_loadUserServerDetails() {
  auto self = this->self<SettingsScreenState>();
  PreferenceStore& prefs = app().prefs;
  const auto email = prefs.readAccountEmail();
  if (!email) co_return;
  const auto password = prefs.readAccountPassword();
  if (!password) co_return;
  const std::optional<QString> userId = prefs.readText(prefkeys::kVpnUserId);
  const std::optional<QString> stored = prefs.readText(prefkeys::kSelectedService);
  if (!email->has_value() || !password->has_value()) co_return;

  FormFields fields = app().api.signedFields(QStringLiteral("getservices"), **email, **password,
                                             ApiService::FieldOrder::FormatFirst);
  fields << FormField{QStringLiteral("u"), userId.value_or(QString())};
  const Json reply = co_await app().api.post(std::move(fields));

  qInfo().noquote() << QStringLiteral("User services response: ") +
                           renderAsText(withoutPasswords(reply));

  const auto result = reply.find("result");
  if (result == reply.end() || *result != "success") co_return;
  const auto data = reply.find("data");
  const Json services = data != reply.end() && data->is_array() ? *data : Json::array();

  Json active = Json::array();
  for (const Json& record : services) {
    if (records::serviceIsActive(record)) active.push_back(record);
  }

  if (active.empty()) {
    if (!mounted()) co_return;
    _userServices = services;
    _serviceName = QStringLiteral("No active services");
    if (_serviceNameController) _serviceNameController->setText(_serviceName);
    _userEmail = **email;
    _expiryDate = QStringLiteral("-");
    _activeDevice = QStringLiteral("0");
    emit changed();
    co_return;
  }

  const std::optional<Json> chosen = chooseService(active, stored);
  if (!chosen) co_return;
  std::optional<QString> due;
  if (const auto it = chosen->find("nextduedate"); it != chosen->end()) {
    // The server sends text; anything else is a record this screen cannot show.
    if (!it->is_string()) co_return;
    due = renderAsText(*it);
  }
  const QString expiry = _formatDate(due);
  const QString name =
      decodeHtmlEntities(records::member(*chosen, "name").value_or(QStringLiteral("-")));

  if (!mounted()) co_return;
  _userServices = services;
  _userEmail = **email;
  _serviceName = name;
  if (_serviceNameController) _serviceNameController->setText(_serviceName);
  _expiryDate = expiry;
  _activeDevice = QStringLiteral("1");
  emit changed();
}

}  // namespace orv
