#pragma once

#include <QString>

#include "platform/platform.h"

namespace orv {

// The user's credential vault through QtKeychain: Windows Credential Manager, the Secret
// Service (libsecret) on Linux.
class KeychainVault : public CredentialVault {
 public:
  explicit KeychainVault(QString service = QStringLiteral("Orvalis"));
  QCoro::Task<Result<std::optional<QString>>> read(QString key) override;
  QCoro::Task<Status> write(QString key, QString value) override;
  QCoro::Task<Status> remove(QString key) override;

 private:
  QString service_;
};

}  // namespace orv
