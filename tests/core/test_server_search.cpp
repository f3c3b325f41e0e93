/*
 * Tests server search against a sample country map in two ways: serverMatches, the rule for one
 * server record, and the grouping into CountryGroup values done by both ServerIndex::filter and
 * filterServersByCountry, which must give the same result. Table-driven slots set the expected
 * result for chosen queries. indexAgreesWithTheRule builds its expected groups from serverMatches
 * for every short piece of the data and compares the index with them. Each expected group holds
 * the country name, the country's position in the map and the positions of the matching servers in
 * that country's list.
 */
#include <QTest>

#include "core/server_search.h"

using orv::CountryGroup;
using orv::filterServersByCountry;
using orv::Json;
using orv::ServerIndex;
using orv::serverMatches;

namespace {

// The sample mixes plain records with one that has a null Name and a numeric IP, one with no
// hostname or country, a non-ASCII country and an empty list. "Frankfurt" appears under two
// countries. The tests expect the countries in the order they are written here.
Json sampleMap() {
  return Json::parse(R"({
    "Germany": [
      {"Name": "Frankfurt #1", "IP": "10.0.0.1", "hostname": "de-fra1.example.net", "country": "DE"},
      {"Name": "Berlin", "IP": "10.0.0.2", "hostname": "de-ber.example.net", "country": "DE"}
    ],
    "United States": [
      {"Name": "New York", "IP": "10.1.0.1", "hostname": "us-nyc.example.net", "country": "US"},
      {"Name": null, "IP": 1010, "country": "US"},
      {"Name": "Frankfurt Relay", "IP": "10.1.0.9"}
    ],
    "Österreich": [
      {"Name": "Wien", "IP": "10.2.0.1", "hostname": "at-vie.example.net", "country": "AT"},
      {"Name": "Graz Süd", "IP": "10.2.0.2", "hostname": "at-grz.example.net", "country": "AT"}
    ],
    "Nowhere": []
  })");
}

CountryGroup group(const QString& country, int index, QList<int> servers) {
  return CountryGroup{country, index, std::move(servers)};
}

}  // namespace

class TestServerSearch : public QObject {
  Q_OBJECT

 private slots:
  // The query goes to serverMatches unchanged, so the rows with capitals show that the caller must
  // lower-case it while record values are lower-cased by the rule itself.
  void serverRule_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    // The capital E in the hostname makes "example" match only through lower-casing. Flag is here
    // to show that it is not searched.
    const QString full = R"({"Name": "Frankfurt #1", "IP": "10.0.0.1",
                             "hostname": "de-fra1.Example.net", "country": "DE", "Flag": "zz"})";
    QTest::newRow("empty query, any record") << R"({})"
                                             << "" << true;
    QTest::newRow("empty query, not an object") << R"(42)"
                                                << "" << true;
    QTest::newRow("name") << full << "frankfurt" << true;
    QTest::newRow("record in capitals") << full << "example" << true;
    QTest::newRow("IP") << full << "0.0.1" << true;
    QTest::newRow("hostname only") << full << "fra1" << true;
    QTest::newRow("country only") << R"({"Name": "X", "country": "Germany"})"
                                  << "germ" << true;
    QTest::newRow("Flag is not searched") << full << "zz" << false;
    QTest::newRow("query is not lower-cased here") << full << "Frankfurt" << false;
    QTest::newRow("leading space kept") << full << " #1" << true;
    QTest::newRow("leading space not in values") << full << " frank" << false;
    QTest::newRow("trailing space kept") << full << "frankfurt " << true;
    QTest::newRow("number as decimal") << R"({"IP": 1234567})"
                                       << "345" << true;
    QTest::newRow("fraction as decimal") << R"({"IP": 1.5})"
                                         << "1.5" << true;
    QTest::newRow("null is empty, not 'null'") << R"({"Name": null})"
                                               << "null" << false;
    QTest::newRow("missing fields") << R"({"Flag": "de"})"
                                    << "de" << false;
    QTest::newRow("not an object") << R"("frankfurt")"
                                   << "frankfurt" << false;
    // "#1" ends the Name and "10.0" starts the IP, so this would match only if the fields were
    // joined with nothing between them.
    QTest::newRow("no match across two fields") << full << "#110.0" << false;
    QTest::newRow("non-ASCII lower-casing") << R"({"Name": "ÖSTERREICH"})"
                                            << "österr" << true;
  }

  void serverRule() {
    QFETCH(QString, server);
    QFETCH(QString, query);
    QFETCH(bool, matches);
    QCOMPARE(serverMatches(Json::parse(server.toStdString()), query), matches);
  }

  void groups_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<CountryGroup>>("groups");
    // Nowhere has no servers but is still kept for the empty query.
    QTest::newRow("empty query keeps everything in order")
        << ""
        << QList{group("Germany", 0, {0, 1}), group("United States", 1, {0, 1, 2}),
                 group("Österreich", 2, {0, 1}), group("Nowhere", 3, {})};
    // Frankfurt #1 is Germany's server 0 and Frankfurt Relay is server 2 of United States.
    QTest::newRow("server in two countries")
        << "frankfurt" << QList{group("Germany", 0, {0}), group("United States", 1, {2})};
    // A country whose name matches is returned with an empty server list.
    QTest::newRow("country matches, no server does")
        << "united" << QList{group("United States", 1, {})};
    QTest::newRow("empty country found by name") << "nowhere" << QList{group("Nowhere", 3, {})};
    QTest::newRow("country and servers both match") << "de" << QList{group("Germany", 0, {0, 1})};
    // The numeric IP 1010 is searched as its decimal text.
    QTest::newRow("number IP") << "1010" << QList{group("United States", 1, {1})};
    QTest::newRow("non-ASCII country") << "österreich" << QList{group("Österreich", 2, {})};
    QTest::newRow("non-ASCII server") << "süd" << QList{group("Österreich", 2, {1})};
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QList<CountryGroup>{};
    QTest::newRow("nothing") << "tokyo" << QList<CountryGroup>{};
    // A space occurs in Frankfurt #1, New York, Frankfurt Relay and Graz Süd. United States is
    // listed because its servers match.
    QTest::newRow("only a space") << " "
                                  << QList{group("Germany", 0, {0}),
                                           group("United States", 1, {0, 2}),
                                           group("Österreich", 2, {1})};
    // A query holding the separator the index puts between fields must not match across
    // them or across neighbouring servers.
    QTest::newRow("separator across fields")
        << QString::fromUtf8("net\0us", 6) << QList<CountryGroup>{};
    // "de" and "new" occur only in different records, so a hit could come only from the join
    // between two records.
    QTest::newRow("separator across servers")
        << QString::fromUtf8("de\0new", 6) << QList<CountryGroup>{};
  }

  // Both implementations are checked against the same expectation, each with its own copy of the
  // map.
  void groups() {
    QFETCH(QString, query);
    QFETCH(QList<CountryGroup>, groups);
    const ServerIndex index(sampleMap());
    QCOMPARE(index.filter(query), groups);
    QCOMPARE(filterServersByCountry(sampleMap(), query), groups);
  }

  // The index takes a shortcut (one scan over all four fields at once); every query that is
  // a piece of the data must give what the plain rule gives server by server.
  void indexAgreesWithTheRule() {
    const Json map = sampleMap();
    const ServerIndex index(map);
    // The candidate queries are the empty string, a lone NUL, and every substring of 1 to 4
    // characters of each server's lower-cased JSON dump. This includes keys, quotes and "null",
    // and the index must agree with the rule on all of them.
    QSet<QString> queries{QString(), QString(QChar(0))};
    for (const auto& [country, servers] : map.items()) {
      for (const Json& server : servers) {
        const QString text = QString::fromStdString(server.dump()).toLower();
        for (qsizetype i = 0; i < text.size(); ++i)
          for (qsizetype n = 1; n <= 4 && i + n <= text.size(); ++n) queries.insert(text.mid(i, n));
      }
    }
    for (const QString& query : queries) {
      QList<CountryGroup> expected;
      int c = 0;
      // c counts the country's position. A country is expected when any of its servers matches or
      // its lower-cased name contains the query.
      for (auto it = map.begin(); it != map.end(); ++it, ++c) {
        CountryGroup g{QString::fromStdString(it.key()), c, {}};
        for (int s = 0; s < int(it->size()); ++s)
          if (serverMatches((*it)[s], query)) g.serverIndexes.append(s);
        if (!g.serverIndexes.isEmpty() || g.country.toLower().contains(query)) expected.append(g);
      }
      QVERIFY2(index.filter(query) == expected, qPrintable(query));
    }
  }

  void oddMaps_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<CountryGroup>>("groups");
    // A map that is not an object gives no groups.
    QTest::newRow("not an object") << R"([{"Name": "a"}])"
                                   << "" << QList<CountryGroup>{};
    QTest::newRow("empty object") << R"({})"
                                  << "" << QList<CountryGroup>{};
    // Spain's value is not a list: it still appears for the empty query, with no servers.
    QTest::newRow("country without a list")
        << R"({"Spain": {"Name": "Madrid"}, "Italy": [{"Name": "Rome"}]})"
        << "" << QList{group("Spain", 0, {}), group("Italy", 1, {0})};
    QTest::newRow("country without a list, searched") << R"({"Spain": {"Name": "Madrid"}})"
                                                      << "madrid" << QList<CountryGroup>{};
    // Only the first record has a and b inside one value. The second has them in separate fields
    // and must not match.
    QTest::newRow("NUL inside a value")
        << R"({"Spain": [{"Name": "a\u0000b", "IP": "c"}, {"Name": "a", "IP": "b"}]})"
        << QString::fromUtf8("a\0b", 3) << QList{group("Spain", 0, {0})};
    // Entries that are not records keep their positions, so Madrid 2 is index 2.
    QTest::newRow("entries that are not records")
        << R"({"Spain": ["Madrid", null, {"Name": "Madrid 2"}]})"
        << "madrid" << QList{group("Spain", 0, {2})};
  }

  void oddMaps() {
    QFETCH(QString, map);
    QFETCH(QString, query);
    QFETCH(QList<CountryGroup>, groups);
    QCOMPARE(ServerIndex(Json::parse(map.toStdString())).filter(query), groups);
  }
};

QTEST_GUILESS_MAIN(TestServerSearch)
#include "test_server_search.moc"
