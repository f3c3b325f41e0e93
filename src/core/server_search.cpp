#include "core/server_search.h"

#include <array>
#include <cstring>

namespace orv {

namespace {

constexpr std::array<const char*, 4> kSearchedFields = {"Name", "IP", "hostname", "country"};
constexpr qsizetype kFieldCount = kSearchedFields.size();
constexpr char kSeparator = '\0';

QString searchText(const Json& server, const char* field) {
  if (!server.is_object()) return {};
  const auto it = server.find(field);
  if (it == server.end() || it->is_null()) return {};
  return renderAsText(*it).toLower();
}

}  // namespace

bool serverMatches(const Json& server, const QString& query) {
  if (query.isEmpty()) return true;
  for (const char* field : kSearchedFields) {
    if (searchText(server, field).contains(query)) return true;
  }
  return false;
}

ServerIndex::ServerIndex(const Json& serversByCountry) {
  if (!serversByCountry.is_object()) return;
  countries_.reserve(qsizetype(serversByCountry.size()));
  for (auto it = serversByCountry.begin(); it != serversByCountry.end(); ++it) {
    Country country;
    country.name = QString::fromStdString(it.key());
    country.lowerName = country.name.toLower();
    country.firstServer = starts_.size() / kFieldCount;
    if (it->is_array()) {
      for (const Json& record : *it) {
        for (const char* field : kSearchedFields) {
          starts_.append(qsizetype(text_.size()));
          text_ += searchText(record, field).toStdString();
          text_ += kSeparator;
        }
      }
    }
    country.serverCount = starts_.size() / kFieldCount - country.firstServer;
    countries_.append(std::move(country));
  }
  starts_.append(qsizetype(text_.size()));
  text_.shrink_to_fit();
  for (unsigned char byte : text_) ++byteCounts_[byte];
}

QList<qsizetype> ServerIndex::matchingServers(std::string_view query) const {
  QList<qsizetype> found;
  const std::string_view text(text_);
  const auto serverStart = [this](qsizetype server) {
    return size_t(starts_[server * kFieldCount]);
  };

  if (query.find(kSeparator) != std::string_view::npos) {
    // Such a query could match across two fields of the joined text, so each field is
    // tested alone. The field bounds come from starts_, as a value may hold a NUL itself.
    const qsizetype servers = starts_.size() / kFieldCount;
    for (qsizetype server = 0; server < servers; ++server) {
      for (qsizetype f = server * kFieldCount; f < (server + 1) * kFieldCount; ++f) {
        const size_t begin = size_t(starts_[f]);
        const size_t end = size_t(starts_[f + 1]) - 1;  // before the separator
        if (text.substr(begin, end - begin).find(query) != std::string_view::npos) {
          found.append(server);
          break;
        }
      }
    }
    return found;
  }

  // Scan for the query's rarest byte and compare around each occurrence: most servers share
  // letters such as "e" or "." but few share the rarest one, so few comparisons are made.
  // A match cannot cross a server's end (every server ends with the separator, which the
  // query lacks), so a hit names one server, and the scan resumes at the next server.
  size_t anchor = 0;
  for (size_t j = 1; j < query.size(); ++j) {
    if (byteCounts_[uchar(query[j])] < byteCounts_[uchar(query[anchor])]) anchor = j;
  }
  if (byteCounts_[uchar(query[anchor])] == 0) return found;
  qsizetype server = 0;  // the scan only moves forward, and so does the server it is in
  for (size_t at = anchor; at < text.size();) {
    const void* hit = std::memchr(text.data() + at, query[anchor], text.size() - at);
    if (!hit) break;
    const size_t start = size_t(static_cast<const char*>(hit) - text.data()) - anchor;
    if (text.compare(start, query.size(), query) == 0) {
      while (serverStart(server + 1) <= start) ++server;
      found.append(server);
      at = serverStart(server + 1) + anchor;
    } else {
      at = start + anchor + 1;
    }
  }
  return found;
}

QList<CountryGroup> ServerIndex::filter(const QString& query) const {
  QList<CountryGroup> groups;
  const bool all = query.isEmpty();
  // A query holding a lone surrogate half is no text any value can contain.
  const QList<qsizetype> found = all || !QStringView(query).isValidUtf16()
                                     ? QList<qsizetype>()
                                     : matchingServers(query.toStdString());
  auto hit = found.cbegin();
  for (qsizetype c = 0; c < countries_.size(); ++c) {
    const Country& country = countries_[c];
    CountryGroup group;
    if (all) {
      group.serverIndexes.reserve(country.serverCount);
      for (qsizetype s = 0; s < country.serverCount; ++s) group.serverIndexes.append(int(s));
    } else {
      const qsizetype end = country.firstServer + country.serverCount;
      for (; hit != found.cend() && *hit < end; ++hit)
        group.serverIndexes.append(int(*hit - country.firstServer));
      if (group.serverIndexes.isEmpty() && !country.lowerName.contains(query)) continue;
    }
    group.country = country.name;
    group.countryIndex = int(c);
    groups.append(std::move(group));
  }
  return groups;
}

QList<CountryGroup> filterServersByCountry(const Json& serversByCountry, const QString& query) {
  return ServerIndex(serversByCountry).filter(query);
}

}  // namespace orv
