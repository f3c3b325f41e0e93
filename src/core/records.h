#pragma once

// The records of the billing server (Server, Service, VPN details) stay ordered_json objects;
// these accessors read the members the program relies on. A missing member, or a record that
// is not an object, reads as the empty text (or nullopt where absence matters).

#include <QString>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace orv::records {

// The member rendered as text (see renderAsText), or nullopt when record is not an object or
// has no such member.
std::optional<QString> member(const Json& record, std::string_view name);
// As member(), with the empty text for a missing member.
QString text(const Json& record, std::string_view name);

// Server record.
inline QString serverName(const Json& s) { return text(s, "Name"); }
inline QString serverIp(const Json& s) { return text(s, "IP"); }
inline QString serverFlag(const Json& s) { return text(s, "Flag"); }
inline QString serverOvpn(const Json& s) { return text(s, "ovpn"); }
inline QString serverHostname(const Json& s) { return text(s, "hostname"); }
inline QString serverCountry(const Json& s) { return text(s, "country"); }
// Two Server records are the same server when their "IP" members render to the same text
// (and both have one).
bool sameServer(const Json& a, const Json& b);

// Service record.
inline QString servicePid(const Json& s) { return text(s, "pid"); }  // compared as text
inline QString serviceName(const Json& s) { return text(s, "name"); }  // may hold &...;
inline QString serviceStatus(const Json& s) { return text(s, "status"); }
inline QString serviceBillingCycle(const Json& s) { return text(s, "billingcycle"); }
inline QString serviceNextDueDate(const Json& s) { return text(s, "nextduedate"); }
// "active" in any letter case.
bool serviceIsActive(const Json& s);

// VPN details record.
// "id" when it is a JSON integer; nullopt for any other kind or when missing.
std::optional<qint64> vpnDetailsId(const Json& d);
inline QString vpnDetailsUsername(const Json& d) { return text(d, "username"); }
inline QString vpnDetailsPassword(const Json& d) { return text(d, "password"); }
inline std::optional<QString> vpnDetailsService(const Json& d) { return member(d, "service"); }

}  // namespace orv::records
