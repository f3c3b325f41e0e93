#pragma once

#include <QString>
#include <QUrl>

#include "core/result.h"

namespace orv {

// The values a deployment gives the program, read from deployment.json beside the executable.
struct DeploymentSettings {
  QUrl billingBaseAddress;  // https://host[:port] (http:// only for loopback hosts), no path
  QString resellerId;       // 7 digits
  QString accessKey;        // 12 ASCII letters and digits
  QString signingSecret;    // 14 printable ASCII signs; never printed
  QUrl flagServiceAddress;
  QString engineDir;       // the VPN engine's folder, used off Windows
  QString caCertificates;  // optional extra CA file (PEM), absolute; empty when none

  static constexpr const char* kFileName = "deployment.json";

  // The one billing API endpoint.
  QUrl apiEndpoint() const;  // base + "/clients/includes/vpnapi/api2.php"
  // The billing server's pages opened in the browser.
  QUrl purchasePage() const;  // base + "/clients/"
  QUrl supportPage() const;   // base + "/clients/supporttickets.php"

  // Reads and validates the file; the error names the file and the bad field, never a value.
  static Result<DeploymentSettings> load(const QString& path);

  // The folder that holds the system's openvpn, for deployments that do not name one.
  static QString defaultEngineDir();
};

}  // namespace orv
