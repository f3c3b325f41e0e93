#include "core/engine_commands.h"

namespace orv {

HostFamily hostFamily() {
#ifdef Q_OS_WIN
  return HostFamily::Windows;
#else
  return HostFamily::Posix;
#endif
}

QString engineAuthArgument(HostFamily family, const QString& tempDir) {
  return tempDir + (family == HostFamily::Windows ? QStringLiteral("\\auth.txt")
                                                  : QStringLiteral("/auth.txt"));
}

ProcessSpec engineProcess(HostFamily family, const QString& engineDir, const QString& configPath,
                          const QString& authPath) {
  ProcessSpec spec;
  // cmd.exe finds "openvpn" in its working directory; /bin/sh does not search there.
  spec.program = family == HostFamily::Windows ? QStringLiteral("openvpn")
                                               : engineDir + QStringLiteral("/openvpn");
  spec.arguments = {QStringLiteral("--config"), configPath, QStringLiteral("--auth-user-pass"),
                    authPath, QStringLiteral("--disable-dco")};
  spec.workingDirectory = engineDir;
  spec.extraEnvironment = {{QStringLiteral("UV_DCO_DISABLED"), QStringLiteral("1")}};
  spec.throughShell = true;
  return spec;
}

ProcessSpec taskKillerProcess(HostFamily family) {
  ProcessSpec spec;
  if (family == HostFamily::Windows) {
    spec.program = QStringLiteral("taskkill");
    spec.arguments = {QStringLiteral("/F"), QStringLiteral("/IM"), QStringLiteral("openvpn.exe")};
  } else {
    spec.program = QStringLiteral("pkill");
    spec.arguments = {QStringLiteral("-x"), QStringLiteral("openvpn")};
  }
  spec.throughShell = true;
  return spec;
}

ProcessSpec adapterListerProcess(HostFamily family) {
  ProcessSpec spec;
  if (family == HostFamily::Windows) {
    spec.program = QStringLiteral("ipconfig");
    spec.arguments = {QStringLiteral("/all")};
  } else {
    spec.program = QStringLiteral("ip");
    spec.arguments = {QStringLiteral("address")};
  }
  return spec;
}

}  // namespace orv
