/*
 * Builds the command lines of the three outside programs (the VPN engine, the task killer and the
 * adapter lister) as ProcessCommand values, choosing between the Windows and Posix forms by the
 * HostFamily passed in. hostFamily fixes the family when the program is compiled, so callers
 * normally pass its result. Each function returns a fresh command and runs nothing itself.
 */
#include "core/engine_commands.h"

namespace orv {

HostFamily hostFamily() {
#ifdef Q_OS_WIN
  return HostFamily::Windows;
#else
  return HostFamily::Posix;
#endif
}

// The name is joined with the host's separator, so "C:\Temp" gives "C:\Temp\auth.txt" and "/tmp"
// gives "/tmp/auth.txt"; a trailing separator in tempDir would be doubled.
QString engineAuthArgument(HostFamily family, const QString& tempDir) {
  return tempDir + (family == HostFamily::Windows ? QStringLiteral("\\auth.txt")
                                                  : QStringLiteral("/auth.txt"));
}

ProcessCommand engineProcess(HostFamily family, const QString& engineDir, const QString& configPath,
                             const QString& authPath) {
  ProcessCommand command;
  // cmd.exe finds "openvpn" in its working directory; /bin/sh does not search there.
  command.program = family == HostFamily::Windows ? QStringLiteral("openvpn")
                                                  : engineDir + QStringLiteral("/openvpn");
  // Both --disable-dco and the UV_DCO_DISABLED variable keep the engine off data channel offload,
  // whose failure texts are among the console markers.
  command.arguments = {QStringLiteral("--config"), configPath, QStringLiteral("--auth-user-pass"),
                       authPath, QStringLiteral("--disable-dco")};
  command.workingDirectory = engineDir;
  command.extraEnvironment = {{QStringLiteral("UV_DCO_DISABLED"), QStringLiteral("1")}};
  command.throughShell = true;
  return command;
}

ProcessCommand taskKillerProcess(HostFamily family) {
  ProcessCommand command;
  if (family == HostFamily::Windows) {
    command.program = QStringLiteral("taskkill");
    // taskkill /F /IM stops every openvpn.exe on the machine, not only one this program started;
    // pkill -x likewise matches the exact process name on every process.
    command.arguments = {QStringLiteral("/F"), QStringLiteral("/IM"), QStringLiteral("openvpn.exe")};
  } else {
    command.program = QStringLiteral("pkill");
    command.arguments = {QStringLiteral("-x"), QStringLiteral("openvpn")};
  }
  command.throughShell = true;
  return command;
}

ProcessCommand adapterListerProcess(HostFamily family) {
  ProcessCommand command;
  if (family == HostFamily::Windows) {
    command.program = QStringLiteral("ipconfig");
    command.arguments = {QStringLiteral("/all")};
  } else {
    command.program = QStringLiteral("ip");
    command.arguments = {QStringLiteral("address")};
  }
  return command;
}

}  // namespace orv
