#pragma once

// What the VPN engine's console output and the network-configuration listing tell us.

#include <QList>
#include <QString>

namespace orv {

// One marker text found in a chunk of engine output: the message for the user, and whether
// it means the tunnel failed (stop) or came up.
struct MarkerHit {
  QString marker;
  QString message;
  bool stop = false;

  friend bool operator==(const MarkerHit&, const MarkerHit&) = default;
};

// Every marker the chunk holds, in the fixed order of the marker table, each at most once.
// The search is case-sensitive and looks at this chunk only: a marker split across two
// chunks is not seen, because the engine's output is not reassembled into lines.
QList<MarkerHit> classifyEngineChunk(const QString& chunk);

// Whether the network-configuration lister shows a connected TAP adapter. A failed run
// (exit code other than 0) is never a yes; its console line is the caller's to print.
bool checkAdapterOutput(int exitCode, const QString& output);

}  // namespace orv
