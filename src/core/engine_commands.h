#pragma once

// The command lines of the three outside programs: the VPN engine, the task killer that stops
// every engine, and the network-configuration lister.

#include <QString>

#include "platform/platform.h"

namespace orv {

enum class HostFamily { Windows, Posix };

HostFamily hostFamily();

// Where the engine is installed on Windows; elsewhere the deployment settings name the folder.
inline constexpr char kWindowsEngineDir[] = "C:\\Program Files\\Orvalis\\data\\bin";

// The credentials file as handed to the engine: the back slash on Windows, the slash elsewhere.
QString engineAuthArgument(HostFamily family, const QString& tempDir);

ProcessCommand engineProcess(HostFamily family, const QString& engineDir, const QString& configPath,
                             const QString& authPath);
ProcessCommand taskKillerProcess(HostFamily family);
ProcessCommand adapterListerProcess(HostFamily family);

}  // namespace orv
