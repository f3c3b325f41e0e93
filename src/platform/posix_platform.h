#pragma once

#include <QPointer>
#include <QWindow>

#include "platform/keychain_vault.h"
#include "platform/platform.h"
#include "platform/qt_clock.h"

namespace orv {

// The real operating system. Builds and runs on Linux; the pieces that differ on Windows
// (the shell family, the engine folder) are chosen by the shared helpers.
class SystemPlatform : public Platform {
 public:
  SystemPlatform();

  Clock& clock() override { return clock_; }
  CredentialVault& vault() override { return vault_; }

  QCoro::Task<Result<std::shared_ptr<Process>>> start(ProcessCommand command) override;
  QCoro::Task<RunResult> run(ProcessCommand command) override;

  Result<QString> tempDir() override;
  QCoro::Task<Status> writeFile(QString path, QByteArray content) override;
  QCoro::Task<Status> createPrivateFile(QString path, QByteArray content) override;
  Status deleteFile(QString path) override;

  QCoro::Task<bool> canOpenUrl(QUrl url) override;
  QCoro::Task<bool> openUrl(QUrl url) override;

  void setWindowTitle(QString title) override;
  void setWindowMinimumSize(QSize size) override;
  void setWindowFrame(QRect frame) override;
  // The window requests made before the window existed are applied here.
  void attachWindow(QWindow* window);

 private:
  void applyWindowSettings();

  QtClock clock_;
  KeychainVault vault_;
  QPointer<QWindow> window_;
  std::optional<QString> title_;
  std::optional<QSize> minimumSize_;
  std::optional<QRect> frame_;
};

// Folder for the engine's files below base: created with mode 0700 and checked to be a real
// directory owned by the user and closed to everyone else, since base may be shared (/tmp).
Result<QString> ensurePrivateDirectory(const QString& base, const QString& name);

}  // namespace orv
