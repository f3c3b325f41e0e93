/*
 * Backs the services page with a list model of the account's active service records and a page
 * state that tracks which record is selected. The page state keeps one array of the loaded records
 * and builds the card model from it. On start it selects the first record of that array, then the
 * stored selection overrides it if that selection parses as a JSON object. Every selection change
 * goes through setSelectedService, which reframes the cards and signals the view. Choosing a card
 * stores the record, writes it to preferences and resets navigation to the dashboard.
 */
#include "screens/manage_services.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/navigator.h"
#include "core/date_format.h"
#include "core/deployment_settings.h"
#include "core/html_entities.h"
#include "core/preference_store.h"
#include "core/records.h"

namespace orv {
namespace {

// Shown as the billing cycle when a record has no billingcycle member.
const QString kDash = QStringLiteral("\u2014");

// The server sends the due date as text; any other kind cannot be a date.
std::optional<QString> dueDate(const Json& record) {
  const auto it = record.find("nextduedate");
  if (it == record.end()) return std::nullopt;
  // A missing member gives nullopt, while a present non-string gives an empty QString, so the two
  // cases reach formatDate as different inputs.
  return it->is_string() ? renderAsText(*it) : QString();
}

}  // namespace

ServiceCardsModel::ServiceCardsModel(const Json& services, QObject* parent)
    : QAbstractListModel(parent) {
  // A non-array input leaves the model empty with count 0, so hasActiveServices reads false.
  if (!services.is_array()) return;
  for (const Json& record : services) {
    if (records::serviceIsActive(record)) records_.push_back(record);
  }
  // One flag per kept record, all unframed until setSelected runs; records_ never changes after
  // this, so both vectors keep the same length.
  selected_.assign(records_.size(), false);
}

void ServiceCardsModel::setSelected(const Json& selected) {
  // A pid missing on both sides counts as the same: the frame follows the record as stored.
  const std::optional<QString> pid = records::member(selected, "pid");
  for (int row = 0; row < count(); ++row) {
    const bool framed = records::member(records_[row], "pid") == pid;
    // Only rows whose framing actually changes emit dataChanged, and only for SelectedRole, so the
    // view repaints just those cards.
    if (framed == selected_[row]) continue;
    selected_[row] = framed;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {SelectedRole});
  }
}

int ServiceCardsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant ServiceCardsModel::data(const QModelIndex& index, int role) const {
  // An invalid or out-of-range index gives an empty QVariant instead of reading past records_.
  if (!index.isValid() || index.row() >= count()) return {};
  const Json& record = records_[index.row()];
  switch (role) {
    case TitleRole:
      // Entities in the name are decoded for display, and a record without a name shows "-".
      return decodeHtmlEntities(records::member(record, "name").value_or(QStringLiteral("-")));
    case BillingRole:
      return QStringLiteral("Billing: ") + records::member(record, "billingcycle").value_or(kDash);
    case NextDueRole:
      return QStringLiteral("Next Due: ") + ManageServicesPageState::_formatDate(dueDate(record));
    case StatusRole:
      return records::serviceStatus(record);
    case StatusIsActiveRole:
      return records::serviceStatus(record) == QLatin1String("Active");
    case SelectedRole:
      // bool() turns the vector<bool> element proxy into a plain bool that QVariant can hold.
      return bool(selected_[index.row()]);
    default:
      return {};
  }
}

QHash<int, QByteArray> ServiceCardsModel::roleNames() const {
  return {{TitleRole, "title"},
          {BillingRole, "billing"},
          {NextDueRole, "nextDue"},
          {StatusRole, "status"},
          {StatusIsActiveRole, "statusIsActive"},
          {SelectedRole, "selected"}};
}

ManageServicesPageState::ManageServicesPageState(AppContext& app, Json services)
    : ScreenState(app),
      services_(services.is_array() ? std::move(services) : Json::array()),
      cards_(services_) {}

void ManageServicesPageState::initState() {
  // The stored selection is served from memory, so its load completes before it returns; the
  // default goes first so that a stored selection always wins over it.
  setSelectedService(services_.empty() ? Json::object() : services_.front());
  _loadSelectedService();
}

void ManageServicesPageState::setSelectedService(Json record) {
  selectedService_ = std::move(record);
  cards_.setSelected(selectedService_);
  emit selectedServiceChanged();
}

QCoro::Task<> ManageServicesPageState::_loadSelectedService() {
  auto self = this->self<ManageServicesPageState>();
  const std::optional<QString> stored = app().prefs.readText(prefkeys::kSelectedService);
  if (!stored) co_return;
  const Result<Json> record = parseJson(*stored);
  // Unreadable or non-object stored text is ignored, which keeps the default chosen in initState.
  if (!record || !record->is_object()) co_return;
  if (!mounted()) co_return;
  setSelectedService(record.value());
}

QString ManageServicesPageState::_formatDate(const std::optional<QString>& due) {
  return formatDate(due);
}

QString ManageServicesPageState::_getDaySuffix(int day) { return getDaySuffix(day); }

void ManageServicesPageState::chooseService(int row) {
  // Rows from the view are checked against the card count, and taps that arrive after the page has
  // left are dropped.
  if (!mounted() || row < 0 || row >= cards_.count()) return;
  const Json record = cards_.record(row);
  setSelectedService(record);
  // Not awaited: the store answers later reads from memory at once, and the dashboard must
  // open even when the write fails.
  app().prefs.writeText(prefkeys::kSelectedService, toJsonText(record));
  app().navigator.resetTo(QStringLiteral("/dashboard"));
}

// The returned task is not kept: the view gets no result from this call.
void ManageServicesPageState::openPurchasePage() { _openPurchasePage(); }

QCoro::Task<> ManageServicesPageState::_openPurchasePage() {
  auto self = this->self<ManageServicesPageState>();
  const QUrl page = app().deployment.purchasePage();
  if (co_await app().platform.canOpenUrl(page)) {
    co_await app().platform.openUrl(page);
  } else if (mounted()) {
    app().messenger.show(QStringLiteral("Could not open purchase page."));
  }
}

}  // namespace orv
