/*
 * Copies the built program into a temporary folder and writes a deployment.json beside it, so a
 * test can launch it as an installed copy. When the caller gives no settings text, stageProgram
 * writes the loopback settings built by loopbackDeploymentJson with its default address.
 */
#include "support/staged_program.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv::test {

QString loopbackDeploymentJson(const QString& baseUrl, const QString& caFile) {
  QJsonObject o{{"billingBaseAddress", baseUrl},
                {"resellerId", "1234567"},
                {"accessKey", "AbCdEf123456"},
                {"signingSecret", "Zq8#Made-Up!42"},
                {"flagServiceAddress", baseUrl + "/flags"},
                {"engineDir", "/usr/sbin"}};
  // An empty caFile leaves the member out altogether rather than writing an empty path.
  if (!caFile.isEmpty()) o.insert("caCertificates", caFile);
  return QString::fromUtf8(QJsonDocument(o).toJson());
}

QString stageProgram(const QTemporaryDir& dir, const QString& programPath,
                     const QString& deploymentJson) {
  const QString target = dir.filePath("orvalis");
  // QFile::copy will not overwrite an existing file, so a copy left by an earlier staging in the
  // same folder is removed first.
  QFile::remove(target);
  if (!QFile::copy(programPath, target)) return {};
  QFile settings(dir.filePath("deployment.json"));
  if (!settings.open(QIODevice::WriteOnly)) return {};
  settings.write((deploymentJson.isEmpty() ? loopbackDeploymentJson() : deploymentJson).toUtf8());
  return target;
}

}  // namespace orv::test
