#pragma once

// Ending the VPN engine, the same way from every screen that can.

#include <qcoro/qcorotask.h>

namespace orv {

class Platform;

// Deletes the engine's credentials file and starts the task killer, which is kept until it has
// run (dropping a system process's handle ends it). True once the killer has started.
QCoro::Task<bool> stopEngines(Platform& platform);

}  // namespace orv
