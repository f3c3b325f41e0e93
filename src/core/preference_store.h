#pragma once

// The program's persistent state: twelve keys, ten in a plain per-user JSON file and the two
// secret ones in the user's credential vault. Reads come from memory; a write or removal
// changes memory at once and is persisted in the background, in order.

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/result.h"
#include "platform/platform.h"

namespace orv {

namespace prefkeys {
inline const QString kVpnEmail = QStringLiteral("vpn_email");
inline const QString kVpnPassword = QStringLiteral("vpn_password");  // protected
inline const QString kVpnUserId = QStringLiteral("vpn_userid");
inline const QString kSelectedService = QStringLiteral("selected_service");
inline const QString kVpnDetails = QStringLiteral("vpndetails");  // protected
inline const QString kServersByCountry = QStringLiteral("servers_by_country");
inline const QString kVpnConnected = QStringLiteral("vpn_connected");
inline const QString kVpnConnectedTime = QStringLiteral("vpn_connected_time");  // integer
inline const QString kVpnServer = QStringLiteral("vpn_server");
inline const QString kRecentServer = QStringLiteral("recent_server");
inline const QString kSmartServer = QStringLiteral("smart_server");
inline const QString kRecentConnectedServer = QStringLiteral("recent_connected_server");
}  // namespace prefkeys

class PreferenceStore : public QObject {
  Q_OBJECT
 public:
  // filePath: the plain preferences file; vault: where the protected keys live.
  PreferenceStore(QString filePath, CredentialVault& vault, QObject* parent = nullptr);
  ~PreferenceStore() override;

  // The first call in a run loads every value (and moves protected keys left in the plain
  // file into the vault); later calls complete at once. After a failure the next call tries
  // again from the start.
  QCoro::Task<Status> open();
  bool isOpen() const;

  std::optional<QString> readText(const QString& key) const;
  std::optional<qint64> readInt(const QString& key) const;

  // Each changes the in-memory value before it returns (even when not awaited) and completes
  // when the change is persisted. A failure to persist is printed on the console and reported
  // in the Status; the in-memory value keeps the change.
  QCoro::Task<Status> writeText(QString key, QString value);
  QCoro::Task<Status> writeInt(QString key, qint64 value);
  QCoro::Task<Status> remove(QString key);
  // Removes every key, plain and protected.
  QCoro::Task<Status> clear();

  // The decoded account e-mail / password (Base64, then strict UTF-8): nullopt when absent,
  // an error when the stored text does not decode.
  Result<std::optional<QString>> readAccountEmail() const;
  Result<std::optional<QString>> readAccountPassword() const;
  // Writes vpn_email (trimmed by the caller), vpn_password and vpn_userid, in this order, each
  // completing before the next starts.
  QCoro::Task<Status> writeSignIn(QString email, QString password, QString userId);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace orv
