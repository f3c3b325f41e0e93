#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractListModel>
#include <QString>
#include <optional>

#include "app/screen_state.h"
#include "core/json.h"

namespace orv {

// The cards of the services page: the active records of the list, in list order. The list
// never changes while the page is shown; only which card is framed does.
class ServiceCardsModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count CONSTANT)
 public:
  enum Roles {
    TitleRole = Qt::UserRole + 1,
    BillingRole,
    NextDueRole,
    StatusRole,
    StatusIsActiveRole,  // exactly "Active": the one status shown in green
    SelectedRole,
  };

  explicit ServiceCardsModel(const Json& services, QObject* parent = nullptr);

  int count() const { return static_cast<int>(records_.size()); }
  const Json& record(int row) const { return records_.at(row); }
  // Frames the cards whose pid matches selected's.
  void setSelected(const Json& selected);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  std::vector<Json> records_;
  std::vector<bool> selected_;
};

// The services page: the account's active services, of which the user chooses the one the
// program works with, or a way to buy one when there is none.
class ManageServicesPageState : public ScreenState {
  Q_OBJECT
  Q_PROPERTY(QObject* cards READ cards CONSTANT)
  Q_PROPERTY(bool hasActiveServices READ hasActiveServices CONSTANT)

 public:
  // services: every record the account screen loaded, in reply order, active or not.
  ManageServicesPageState(AppContext& app, Json services);

  QString viewSource() const override { return QStringLiteral("qrc:/qml/ManageServicesPage.qml"); }
  QString name() const override { return QStringLiteral("ManageServicesPage"); }
  void initState() override;

  const Json& services() const { return services_; }
  const Json& selectedService() const { return selectedService_; }
  QObject* cards() { return &cards_; }
  ServiceCardsModel& cardsModel() { return cards_; }
  bool hasActiveServices() const { return cards_.count() > 0; }

  // A tap on the card at row: stores that record as the selection and starts over on a fresh
  // dashboard.
  Q_INVOKABLE void chooseService(int row);
  // "Buy VPN".
  Q_INVOKABLE void openPurchasePage();

  QCoro::Task<> _loadSelectedService();
  static QString _formatDate(const std::optional<QString>& due);
  static QString _getDaySuffix(int day);

 signals:
  void selectedServiceChanged();

 private:
  void setSelectedService(Json record);
  QCoro::Task<> _openPurchasePage();

  const Json services_;
  ServiceCardsModel cards_;
  Json selectedService_ = Json::object();
};

}  // namespace orv
