#include "core/date_format.h"

#include <QRegularExpression>
#include <array>

namespace orv {

namespace {

const QString kNoDate = QStringLiteral("\u2014");

// Floor division and modulo: the carries below must move negative values down, not toward 0.
constexpr qint64 floorDiv(qint64 a, qint64 b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
constexpr qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

// Days since 1970-01-01 in the proleptic Gregorian calendar with astronomical years (year 0
// exists and precedes year 1). QDate has no year 0, and the billing server's "0000-00-00"
// must come out as 30 Nov of year -1, so the arithmetic is done here.
constexpr qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
  y -= m <= 2;
  const qint64 era = floorDiv(y, 400);
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  qint64 year;
  int month;
  int day;
};

constexpr Civil civilFromDays(qint64 z) {
  z += 719468;
  const qint64 era = floorDiv(z, 146097);
  const qint64 doe = z - era * 146097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  const int day = int(doy - (153 * mp + 2) / 5 + 1);
  const int month = int(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(civilFromDays(-1).year == 1969 && civilFromDays(-1).day == 31);

// [0-9] rather than \d: \d also takes digits of other scripts, which must not read as a date.
const QRegularExpression& isoPattern() {
  static const QRegularExpression re(
      QStringLiteral("^([+-]?)([0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                     "(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,][0-9]+)?)?)?"
                     "(Z|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
  return re;
}

}  // namespace

QString getDaySuffix(int day) {
  if (day >= 11 && day <= 13) return QStringLiteral("th");
  switch (day % 10) {
    case 1:
      return QStringLiteral("st");
    case 2:
      return QStringLiteral("nd");
    case 3:
      return QStringLiteral("rd");
    default:
      return QStringLiteral("th");
  }
}

QString formatDate(const std::optional<QString>& due) {
  if (!due) return kNoDate;
  const QRegularExpressionMatch m = isoPattern().match(*due);
  if (!m.hasMatch()) return kNoDate;

  const auto num = [&m](int group) -> qint64 {
    const QStringView text = m.capturedView(group);
    return text.isEmpty() ? 0 : text.toLongLong();
  };

  qint64 year = num(2);
  if (m.capturedView(1) == u"-") year = -year;
  // Month 0 is December of the year before, month 13 January of the next.
  const qint64 monthIndex = num(3) - 1;
  year += floorDiv(monthIndex, 12);
  const qint64 month = floorMod(monthIndex, 12) + 1;

  qint64 seconds = (daysFromCivil(year, month, 1) + num(4) - 1) * 86400;
  seconds += num(5) * 3600 + num(6) * 60 + num(7);
  if (m.capturedView(9) == u"+") seconds -= num(10) * 3600 + num(11) * 60;
  if (m.capturedView(9) == u"-") seconds += num(10) * 3600 + num(11) * 60;

  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const Civil date = civilFromDays(floorDiv(seconds, 86400));
  return QStringLiteral("%1%2 %3, %4")
      .arg(date.day)
      .arg(getDaySuffix(date.day), QLatin1String(kMonths[date.month - 1]))
      .arg(date.year);
}

}  // namespace orv
