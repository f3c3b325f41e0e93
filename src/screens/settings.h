#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "app/screen_state.h"
#include "core/json.h"

namespace orv {

// A replaceable text value that a view reads; the services row shows the one of the account
// screen.
class TextController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
 public:
  explicit TextController(QString text) : text_(std::move(text)) {}
  QString text() const { return text_; }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit textChanged();
  }

 signals:
  void textChanged();

 private:
  QString text_;
};

// The account information screen: the account's e-mail, the service the program works with,
// whether an active service exists and its due date. It loads its own copy of the account's
// services each time it opens and each time the services page above it closes.
class SettingsScreenState : public ScreenState {
  Q_OBJECT
  Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed)
  Q_PROPERTY(QString serviceName READ serviceName NOTIFY changed)
  Q_PROPERTY(QString activeDevice READ activeDevice NOTIFY changed)
  Q_PROPERTY(QString expiryDate READ expiryDate NOTIFY changed)
  // The services row: "Selected: <name>", or "No services available" when the name is empty.
  Q_PROPERTY(QString servicesRowText READ servicesRowText NOTIFY changed)
  Q_PROPERTY(bool servicesRowHasSelection READ servicesRowHasSelection NOTIFY changed)

 public:
  static inline const QString kLoading = QStringLiteral("loading..");

  using ScreenState::ScreenState;

  QString viewSource() const override { return QStringLiteral("qrc:/qml/SettingsScreen.qml"); }
  QString name() const override { return QStringLiteral("/settings"); }
  void initState() override;
  void dispose() override;

  QString userEmail() const { return _userEmail; }
  QString serviceName() const { return _serviceName; }
  QString activeDevice() const { return _activeDevice; }
  QString expiryDate() const { return _expiryDate; }
  QString serviceNameText() const {
    return _serviceNameController ? _serviceNameController->text() : QString();
  }
  QString servicesRowText() const;
  bool servicesRowHasSelection() const { return !serviceNameText().isEmpty(); }
  // Every record of the last successful reply, in reply order; a JSON array.
  const Json& userServices() const { return _userServices; }

  // The services row: opens the services page with the present list and reloads once it
  // closes.
  Q_INVOKABLE void openManageServices();

  QCoro::Task<> _loadUserServerDetails();

  static QString _formatDate(const std::optional<QString>& due);
  static QString _getDaySuffix(int day);
  // The icon of an information card, chosen by its title: "email", "devices", "calendar", or
  // "info" for any other title.
  Q_INVOKABLE static QString infoCardIcon(const QString& title);

 signals:
  void changed();

 private:
  QCoro::Task<> _openManageServices();

  QString _userEmail;
  QString _serviceName = kLoading;
  QString _activeDevice = kLoading;
  QString _expiryDate = kLoading;
  std::unique_ptr<TextController> _serviceNameController;
  Json _userServices = Json::array();
};

}  // namespace orv
