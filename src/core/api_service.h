#pragma once

// The one channel to the billing server: multipart/form-data POST requests carrying a
// signature, JSON object replies. Every outcome, failures included, becomes a reply record.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSslCertificate>
#include <QString>

#include "core/deployment_settings.h"
#include "core/json.h"
#include "core/multipart.h"
#include "core/result.h"
#include "platform/platform.h"

namespace orv {

// Country name -> array of Server records, in reply order (an ordered JSON object).
using ServerMap = Json;

class ApiService {
 public:
  // A server that accepts the connection and never answers would otherwise keep a screen on
  // its progress indicator for good.
  static constexpr int kTimeoutMs = 30'000;
  static constexpr int kMaxRedirects = 5;

  ApiService(const DeploymentSettings& settings, Clock& clock);

  // MD5 over e-mail, "*", secret, "-", access key, "-", reseller id, "-": 32 lower-case hex.
  QString signature(const QString& email) const;

  enum class FieldOrder { Standard, FormatFirst };
  // "action", "e", "p", "r", "format", "sc", "a" (FormatFirst: "format" ahead of "r").
  // Callers append the action's own field ("u" or "pid").
  FormFields signedFields(const QString& action, const QString& email, const QString& password,
                          FieldOrder order = FieldOrder::Standard) const;

  // Never fails: failures come back as {"result":"error","message":"Server error: ..." or
  // "Connection failed: ..."}.
  QCoro::Task<Json> post(FormFields fields) const;
  // The servers of a "getserversbygroup" request; an empty object when the request failed or
  // the reply holds no server object; an error when "data" is present but not an object, or
  // a country's value is not an array of objects.
  QCoro::Task<Result<ServerMap>> getServerList(FormFields fields) const;

  const DeploymentSettings& settings() const { return settings_; }

 private:
  const DeploymentSettings& settings_;
  Clock& clock_;
  // The system's roots plus the deployment's own CA; empty when the deployment names none, so
  // the platform's default trust applies unchanged.
  QList<QSslCertificate> caCertificates_;
};

}  // namespace orv
