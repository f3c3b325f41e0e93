#pragma once

#include <QString>
#include <QTemporaryDir>

namespace orv::test {

// A copy of the built program in its own folder with a deployment.json beside it (made-up
// loopback values unless given), as an installation would have it. Returns the program's
// path, or an empty text when the copy failed.
QString stageProgram(const QTemporaryDir& dir, const QString& programPath,
                     const QString& deploymentJson = QString());

// The deployment.json text for a billing server at baseUrl.
QString loopbackDeploymentJson(const QString& baseUrl = QStringLiteral("http://127.0.0.1:9"),
                               const QString& caFile = QString());

}  // namespace orv::test
