#pragma once

// The program's persistent state: twelve keys, ten in a plain per-user JSON file and the two
// secret ones in the user's credential vault. Reads come from memory; a write or removal
// changes memory at once and is persisted in the background, in order.
//
// The plain file is one JSON object; our members are named kKeyPrefix + key ("orvalis.vpn_email")
// and members of anybody else are kept. It is serialized and replaced atomically on a worker
// thread, so a server list of tens of megabytes never stalls the event thread; the serialized
// form of each unchanged value is cached there. Writes that pile up while a save runs are
// folded into the next save, which holds them all.
//
// When the vault refuses a secret, the secret is kept in memory for this run only (one console
// line names the key); it never falls back to the plain file.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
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

// The two keys kept in the credential vault.
bool isProtectedKey(const QString& key);
// Every key of the table, in table order.
const QStringList& allKeys();

class PreferenceStore : public QObject {
  Q_OBJECT
 public:
  // Marks our members of the plain file.
  static inline const QString kKeyPrefix = QStringLiteral("orvalis.");

  // filePath: the plain preferences file; vault: where the protected keys live (it must
  // outlive the store).
  PreferenceStore(QString filePath, CredentialVault& vault, QObject* parent = nullptr);
  ~PreferenceStore() override;

  // "preferences.json" in QStandardPaths::AppDataLocation.
  static QString defaultFilePath();
  QString filePath() const;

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
  // Completes when every change made so far is persisted (the Status of the last save).
  QCoro::Task<Status> persisted();

  // The decoded account e-mail / password (Base64, then strict UTF-8): nullopt when absent,
  // an error when the stored text does not decode.
  Result<std::optional<QString>> readAccountEmail() const;
  Result<std::optional<QString>> readAccountPassword() const;
  // Writes vpn_email (trimmed of surrounding white space), vpn_password (as given) and
  // vpn_userid, in this order, each completing before the next starts. All three are written
  // even when one fails; the result is the first failure.
  QCoro::Task<Status> writeSignIn(QString email, QString password, QString userId);

 private:
  struct Impl;
  // Shared with the coroutines and saves in flight, which may outlive the store.
  std::shared_ptr<Impl> d_;
};

}  // namespace orv
