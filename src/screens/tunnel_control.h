#pragma once

// The messages the tunnel control shows when the engine gives it no marker to go by.

#include <QString>

namespace orv::tunnel {

// The engine could not be started (missing folder or program, no credentials file).
inline const QString kEngineNotStarted =
    QStringLiteral("The VPN engine could not be started. Retry again.");
// The engine's output ended while the screen was connecting or connected: it has exited.
inline const QString kEngineExited =
    QStringLiteral("The VPN connection ended unexpectedly. Retry again.");
// Connecting took longer than the limit: the engine keeps retrying an unreachable server.
inline const QString kServerUnreachable =
    QStringLiteral("The VPN server could not be reached. Check your connection and retry.");

// The credentials file is one per user, shared by every screen, so whether a later attempt has
// rewritten it is counted for the whole run: each write takes the next number.
quint64 nextCredentialsWrite();
quint64 lastCredentialsWrite();

}  // namespace orv::tunnel
