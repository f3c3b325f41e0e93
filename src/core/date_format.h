#pragma once

// The due dates of services as the account screens show them: "4th Mar, 2025".

#include <QString>
#include <optional>

namespace orv {

// Reads an ISO 8601 date (optionally with a time and a zone) and renders it as
// "<day><suffix> <Mon>, <year>". Out-of-range fields carry over like calendar arithmetic, a
// zone moves the date to the UTC one, and anything absent or unreadable gives "—".
QString formatDate(const std::optional<QString>& due);

// "st", "nd", "rd" or "th" for a day of the month; 11, 12 and 13 take "th".
QString getDaySuffix(int day);

}  // namespace orv
