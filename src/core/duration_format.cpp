#include "core/duration_format.h"

namespace orv {

namespace {

// For a positive divisor; written with % so that no step overflows at the ends of the range.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - (a % b < 0); }
qint64 floorMod(qint64 a, qint64 b) { return a % b + (a % b < 0 ? b : 0); }

}  // namespace

QString formatDuration(qint64 seconds) {
  const qint64 minutes = floorDiv(seconds, 60);
  const qint64 hours = floorDiv(minutes, 60);
  const qint64 mm = floorMod(minutes, 60);
  const qint64 ss = floorMod(seconds, 60);
  return QStringLiteral("%1:%2:%3")
      .arg(hours)
      .arg(mm, 2, 10, QLatin1Char('0'))
      .arg(ss, 2, 10, QLatin1Char('0'));
}

}  // namespace orv
