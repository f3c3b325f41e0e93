/*
 * Reads members of billing-server records kept as JSON objects, turning each through renderAsText
 * into text that callers can compare. member() is the one lookup the other accessors build on, and
 * only its optional tells a missing member from an empty one.
 */
#include "core/records.h"

namespace orv::records {

std::optional<QString> member(const Json& record, std::string_view name) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(std::string(name));
  if (it == record.end()) return std::nullopt;
  return renderAsText(*it);
}

QString text(const Json& record, std::string_view name) {
  return member(record, name).value_or(QString());
}

bool sameServer(const Json& a, const Json& b) {
  const auto ipA = member(a, "IP");
  const auto ipB = member(b, "IP");
  return ipA && ipB && *ipA == *ipB;
}

bool serviceIsActive(const Json& s) {
  return serviceStatus(s).compare(QLatin1String("active"), Qt::CaseInsensitive) == 0;
}

std::optional<qint64> vpnDetailsId(const Json& d) {
  if (!d.is_object()) return std::nullopt;
  auto it = d.find("id");
  if (it == d.end()) return std::nullopt;
  // A signed integer passes as it is. An unsigned one is accepted only up to INT64_MAX, so 2^63
  // gives nullopt rather than wrapping to a negative id.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<qint64>();
  if (it->is_number_unsigned() && it->get<quint64>() <= quint64(INT64_MAX))
    return qint64(it->get<quint64>());
  return std::nullopt;
}

}  // namespace orv::records
