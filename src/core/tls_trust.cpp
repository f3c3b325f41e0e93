/*
 * Builds the list of certificate authorities for HTTPS requests: trustedCertificates computes it
 * once, then applyTrust sets it on each request.
 */
#include "core/tls_trust.h"

#include <QSslConfiguration>

namespace orv {

QList<QSslCertificate> trustedCertificates(const DeploymentSettings& settings) {
  if (settings.caCertificates.isEmpty()) return {};
  const auto extra = QSslCertificate::fromPath(settings.caCertificates, QSsl::Pem,
                                               QSslCertificate::PatternSyntax::FixedString);
  // The system authorities are added because setting CA certificates replaces the defaults;
  // without them only the file's authorities would be trusted.
  return QSslConfiguration::systemCaCertificates() + extra;
}

void applyTrust(QNetworkRequest& request, const QList<QSslCertificate>& certificates) {
  if (certificates.isEmpty()) return;
  QSslConfiguration tls = request.sslConfiguration();
  tls.setCaCertificates(certificates);
  request.setSslConfiguration(tls);
}

}  // namespace orv
