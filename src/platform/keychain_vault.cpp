/*
 * Implements the credential vault over QtKeychain jobs. Each call makes a job for the service
 * name, starts it, suspends until the job's finished signal, and turns the job's error code into a
 * Result.
 */
#include "platform/keychain_vault.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace orv {

KeychainVault::KeychainVault(QString service) : service_(std::move(service)) {}

QCoro::Task<Result<std::optional<QString>>> KeychainVault::read(QString key) {
  auto* job = new QKeychain::ReadPasswordJob(service_);
  // Nothing else owns the job; auto-delete leaves its deletion to QtKeychain once it finishes.
  job->setAutoDelete(true);
  job->setKey(key);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  // A missing entry is a successful read with an empty optional, so callers can tell "no secret
  // stored" from a keychain failure.
  if (job->error() == QKeychain::EntryNotFound) co_return std::optional<QString>();
  if (job->error() != QKeychain::NoError) {
    co_return Result<std::optional<QString>>::failure(job->errorString());
  }
  co_return std::optional<QString>(job->textData());
}

QCoro::Task<Status> KeychainVault::write(QString key, QString value) {
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setAutoDelete(true);
  job->setKey(key);
  job->setTextData(value);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  if (job->error() != QKeychain::NoError) co_return Status::failure(job->errorString());
  co_return success();
}

QCoro::Task<Status> KeychainVault::remove(QString key) {
  auto* job = new QKeychain::DeletePasswordJob(service_);
  job->setAutoDelete(true);
  job->setKey(key);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  // EntryNotFound counts as success, so removing an entry that was never stored is no error.
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
    co_return Status::failure(job->errorString());
  }
  co_return success();
}

}  // namespace orv
