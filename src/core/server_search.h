#pragma once

// The dashboard's server search: which country groups and servers stay visible for a query.
//
// Queries are compared as given: the caller lower-cases the text of the search field with
// QString::toLower() and does not trim it, so a leading space is part of the query.

#include <QList>
#include <QString>
#include <array>
#include <string>
#include <string_view>

#include "core/json.h"

namespace orv {

// One visible group, in the order of the server map. serverIndexes point into the group's
// array in that map; a group whose country matched but none of whose servers did has none.
struct CountryGroup {
  QString country;
  int countryIndex = 0;
  QList<int> serverIndexes;

  friend bool operator==(const CountryGroup&, const CountryGroup&) = default;
};

// True when the query is empty, or when the lower-cased text of the server's Name, IP,
// hostname or country (missing or null as "", numbers in decimal) contains it.
bool serverMatches(const Json& server, const QString& query);

// The server map lower-cased once per load, so that each keystroke costs only substring
// scans. It copies what it needs and keeps no reference to the map.
class ServerIndex {
 public:
  ServerIndex() = default;
  // serversByCountry: an object from country name to an array of Server records. Anything
  // else counts as no countries; a country whose value is not an array has no servers.
  explicit ServerIndex(const Json& serversByCountry);

  // The visible groups: those whose country name, lower-cased, contains the query, or that
  // hold a matching server.
  QList<CountryGroup> filter(const QString& query) const;

  qsizetype countryCount() const { return countries_.size(); }

 private:
  struct Country {
    QString name;
    QString lowerName;
    qsizetype firstServer = 0;  // into starts_
    qsizetype serverCount = 0;
  };

  // The servers whose text holds the query (UTF-8), as positions in starts_, ascending.
  QList<qsizetype> matchingServers(std::string_view query) const;

  // Every server's Name, IP, hostname and country, lower-cased, in map order, each field
  // followed by a NUL byte. UTF-8 rather than UTF-16: half the bytes to scan, and byte search
  // is what the standard library does fast. Substring tests give the same answers in both,
  // since a UTF-8 sequence can only match at a character boundary.
  std::string text_;
  // Where each field begins in text_, four per server; one extra entry marks the end.
  QList<qsizetype> starts_;
  // How often each byte occurs in text_, to anchor the scan on the query's rarest byte.
  std::array<qsizetype, 256> byteCounts_ = {};
  QList<Country> countries_;
};

// The same rule without keeping an index; for one-off use.
QList<CountryGroup> filterServersByCountry(const Json& serversByCountry, const QString& query);

}  // namespace orv
