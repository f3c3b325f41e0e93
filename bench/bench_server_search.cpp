// What one keystroke in the dashboard's search field costs: filtering the server map of a
// loaded service, with the index built once per load. Run by hand:
//   build/bench/bench_server_search            (wall time per keystroke)
//   build/bench/bench_server_search -tickcounter

#include <QTest>

#include "core/server_search.h"

using orv::Json;
using orv::ServerIndex;

namespace {

// A map shaped like the billing server's: up to 100 countries, servers spread evenly.
Json makeMap(int servers) {
  const auto text = [](const QString& s) { return s.toStdString(); };
  const int countries = std::min(100, std::max(1, servers / 50));
  Json map = Json::object();
  for (int c = 0; c < countries; ++c) {
    Json list = Json::array();
    for (int s = c; s < servers; s += countries) {
      list.push_back({{"Name", text(QStringLiteral("Server %1 Premium").arg(s))},
                      {"IP", text(QStringLiteral("10.%1.%2.1").arg(s / 256).arg(s % 256))},
                      {"hostname", text(QStringLiteral("c%1-s%2.vpn.example.net").arg(c).arg(s))},
                      {"country", text(QStringLiteral("CC%1").arg(c))},
                      {"Flag", "https://flags.example.net/cc/flat/64.png"},
                      {"ovpn", std::string(3000, 'x')}});
    }
    map[text(QStringLiteral("Country %1").arg(c))] = std::move(list);
  }
  return map;
}

// The query after each keystroke of typing "server 12" and deleting it again.
QStringList keystrokes() {
  const QString typed = QStringLiteral("server 12");
  QStringList out;
  for (qsizetype n = 1; n <= typed.size(); ++n) out << typed.left(n);
  for (qsizetype n = typed.size() - 1; n >= 0; --n) out << typed.left(n);
  return out;
}

}  // namespace

class BenchServerSearch : public QObject {
  Q_OBJECT

 private slots:
  void filterPerKeystroke_data() {
    QTest::addColumn<int>("servers");
    for (int n : {50, 500, 5000}) QTest::addRow("%d servers", n) << n;
  }

  // One iteration is one keystroke; the queries cycle so every length is measured.
  void filterPerKeystroke() {
    QFETCH(int, servers);
    const ServerIndex index(makeMap(servers));
    const QStringList queries = keystrokes();
    qsizetype next = 0;
    qsizetype shown = 0;
    QBENCHMARK {
      shown += index.filter(queries[next]).size();
      next = (next + 1) % queries.size();
    }
    QVERIFY(shown > 0);
  }

  void buildIndexPerLoad_data() { filterPerKeystroke_data(); }

  void buildIndexPerLoad() {
    QFETCH(int, servers);
    const Json map = makeMap(servers);
    QBENCHMARK { ServerIndex index(map); }
  }
};

QTEST_GUILESS_MAIN(BenchServerSearch)
#include "bench_server_search.moc"
