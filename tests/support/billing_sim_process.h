#pragma once

// One running billing-sim for tests that talk to the real local billing server; stopped with
// the object.

#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "core/json.h"

namespace orv::test {

class BillingSimProcess {
 public:
  explicit BillingSimProcess(QString binary) : binary_(std::move(binary)) {}
  BillingSimProcess(const BillingSimProcess&) = delete;
  BillingSimProcess& operator=(const BillingSimProcess&) = delete;
  ~BillingSimProcess();

  // Starts the sim with these arguments (a free port is asked for unless --port is given) and
  // waits for its LISTENING line; false when it exits first or never says where it listens.
  bool start(QStringList args);
  QByteArray errors() { return process_.readAllStandardError(); }

  // The sim's control API, for faults and its parsed request log.
  Json control(const QByteArray& method, const QString& path, const Json& body = Json());
  Json lastRequest();

  QUrl base;

 private:
  QString binary_;
  QProcess process_;
};

// The demo data file beside the sim's sources, and that file parsed.
QString billingSimDataFile();
Json billingSimData();

}  // namespace orv::test
