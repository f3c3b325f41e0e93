#pragma once

// How long the tunnel has been up, as the connection screen shows it.

#include <QString>

namespace orv {

// Whole seconds as "H:MM:SS" with unbounded hours. Minutes and seconds are floored, so a
// negative count (a start time recorded in the future by a wrong clock) still reads as a
// valid time of day: -5 gives "-1:59:55".
QString formatDuration(qint64 seconds);

}  // namespace orv
