#pragma once

// Which certificate authorities HTTPS requests trust: the system's, plus the extra CA file a
// deployment may name (a billing or flag server with a certificate of its own CA). Every request
// of the program goes through here: the billing API's and the views' image loads alike.

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>

#include "core/deployment_settings.h"

namespace orv {

// The system's authorities and the deployment's extra ones; empty when the deployment names
// no extra file, in which case requests keep Qt's defaults.
QList<QSslCertificate> trustedCertificates(const DeploymentSettings& settings);

// Makes the request trust exactly these authorities; an empty list leaves it as it is.
void applyTrust(QNetworkRequest& request, const QList<QSslCertificate>& certificates);

}  // namespace orv
