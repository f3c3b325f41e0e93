// What one keystroke in the dashboard's search field costs on the screen's side: the filter
// over the loaded map alone, and the whole rebuild that follows it (filter, a fresh
// Recommended pick, and both tab models reset for the views). Run by hand:
//   build/bench/bench_dashboard_search
//   build/bench/bench_dashboard_search -tickcounter

#include <QTest>

#include "screens/dashboard.h"
#include "support/test_app.h"

using namespace orv;
using namespace orv::test;

namespace {

// A map shaped like the billing server's: up to 100 countries, servers spread evenly, each
// record carrying a configuration text of realistic size.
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

// The field's text after each keystroke of typing "Server 12" and deleting it again.
QStringList keystrokes() {
  const QString typed = QStringLiteral("Server 12");
  QStringList out;
  for (qsizetype n = 1; n <= typed.size(); ++n) out << typed.left(n);
  for (qsizetype n = typed.size() - 1; n >= 0; --n) out << typed.left(n);
  return out;
}

}  // namespace

class BenchDashboardSearch : public QObject {
  Q_OBJECT

 private slots:
  void filterPerKeystroke_data() { sizes(); }
  // One iteration is one keystroke: lower-casing the text and filtering with the per-load
  // index, as the handler does before it rebuilds.
  void filterPerKeystroke() {
    QFETCH(int, servers);
    const ServerIndex index(makeMap(servers));
    const QStringList queries = keystrokes();
    qsizetype next = 0;
    qsizetype groups = 0;
    QBENCHMARK { groups += index.filter(queries[next++ % queries.size()].toLower()).size(); }
    QVERIFY(groups > 0);
  }

  void keystrokeWithModelUpdate_data() { sizes(); }
  // One iteration is one keystroke as the view sees it: the handler with its full rebuild.
  void keystrokeWithModelUpdate() {
    QFETCH(int, servers);
    TestApp app;
    auto state = ScreenState::create<DashboardScreenState>(app.ctx);
    state->setServers(makeMap(servers));
    const QStringList queries = keystrokes();
    qsizetype next = 0;
    qsizetype rows = 0;
    QBENCHMARK {
      state->onSearchChanged(queries[next++ % queries.size()]);
      rows += state->allLocationsModel()->count();
    }
    QVERIFY(rows > 0);
  }

 private:
  void sizes() {
    QTest::addColumn<int>("servers");
    for (int n : {50, 500, 5000}) QTest::addRow("%d servers", n) << n;
  }
};

QTEST_GUILESS_MAIN(BenchDashboardSearch)
#include "bench_dashboard_search.moc"
