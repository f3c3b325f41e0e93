#include "core/engine_output.h"

#include <array>

namespace orv {

namespace {

struct Marker {
  const char* text;
  const char* message;
  bool stop;
};

// The engine has no machine-readable status on its console; these texts are what it prints.
// Both data-channel-offload failures get the same advice, since the user can act on neither.
constexpr std::array<Marker, 6> kMarkers = {{
    {"AUTH_FAILED", "Authentication failed", true},
    {"ERROR: command failed:", "Failed to connect to VPN. Retry again.", true},
    {"Attempting to send data packet while data channel offload is in use",
     "Maximum login attempts reached. Wait a few minutes or contact support.", true},
    {"All ovpn-dco adapters on this system are currently in use or disabled",
     "Maximum login attempts reached. Wait a few minutes or contact support.", true},
    {"Exiting due to fatal error", "Exiting due to fatal error. Retry again.", true},
    {"Initialization Sequence Completed", "VPN connection established successfully.", false},
}};

}  // namespace

QList<MarkerHit> classifyEngineChunk(const QString& chunk) {
  QList<MarkerHit> hits;
  for (const Marker& m : kMarkers) {
    if (chunk.contains(QLatin1String(m.text), Qt::CaseSensitive))
      hits.append({QString::fromLatin1(m.text), QString::fromLatin1(m.message), m.stop});
  }
  return hits;
}

bool checkAdapterOutput(int exitCode, const QString& output) {
  if (exitCode != 0) return false;
  // The two texts may come from different adapters' sections: the lister's layout is not
  // parsed, only searched.
  return output.contains(QLatin1String("TAP-Windows Adapter")) &&
         output.contains(QLatin1String("Media State . . . . . . . . . . . : Media connected"));
}

}  // namespace orv
