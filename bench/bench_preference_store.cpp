// Event-thread time per preference write, and bytes written per second, with 50, 500 and 5,000
// servers of about 5 KB of engine configuration each stored under servers_by_country.
//
// "call" is the time a write takes to return on the event thread (it changes memory and hands
// the save to the worker); "stall" is the longest gap between ticks of a 1 ms timer on the event
// thread while the writes and their saves run, i.e. the longest the window could not draw.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/json.h"
#include "core/preference_store.h"
#include "support/fake_platform.h"

using namespace orv;
namespace k = orv::prefkeys;

namespace {

QString serverList(int servers, int variant) {
  const std::string ovpn = [] {
    std::string s = "client\ndev tun\nproto udp\nremote 10.0.0.1 1194\n<ca>\n";
    while (s.size() < 5000) s += "MIIDdzCCAl+gAwIBAgIEbW9ja2V5IGNlcnRpZmljYXRlIGJvZHkgbGluZQ==\n";
    return s + "</ca>\n";
  }();
  Json byCountry = Json::object();
  for (int i = 0; i < servers; ++i) {
    Json server = Json::object();
    server["Name"] = "Server " + std::to_string(i) + "-" + std::to_string(variant);
    server["IP"] = "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1";
    server["Flag"] = "https://flags.example/" + std::to_string(i % 40) + ".png";
    server["ovpn"] = ovpn;
    server["hostname"] = "s" + std::to_string(i) + ".example";
    server["country"] = "Country " + std::to_string(i % 40);
    byCountry["Country " + std::to_string(i % 40)].push_back(std::move(server));
  }
  return toJsonText(byCountry);
}

// CPU time of the calling thread: unlike wall time it does not count the moments the thread
// was preempted by other programs on a busy machine.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Stats {
  std::vector<double> callMs;
  double mean() const {
    double s = 0;
    for (double v : callMs) s += v;
    return callMs.empty() ? 0 : s / double(callMs.size());
  }
  double max() const { return callMs.empty() ? 0 : *std::max_element(callMs.begin(), callMs.end()); }
};

// Watches the event thread: the longest gap between 1 ms ticks.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) worst_ = std::max(worst_, now - last_);
      last_ = now;
    });
  }
  void start() {
    worst_ = 0;
    last_ = -1;
    clock_.start();
    timer_.start();
  }
  double stopMs() {
    timer_.stop();
    return double(worst_) / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  qint64 worst_ = 0;
};

struct Figures {
  Stats cpu;            // event-thread CPU time of each call
  Stats wall;           // wall time of each call
  double cpuPerWrite;   // event-thread CPU per write, call and completion together
  double stallMs;       // longest event-loop gap (second pass, with the meter running)
  double mbPerSecond;   // bytes written per second of wall time
};

template <typename Call>
Figures pass(int rounds, qint64 fileBytes, Call call, bool withMeter) {
  Figures f{};
  StallMeter stall;
  if (withMeter) stall.start();
  QElapsedTimer wall;
  wall.start();
  const double cpuStart = threadCpuMs();
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuMs();
    auto task = call(i);
    f.cpu.callMs.push_back(threadCpuMs() - cpu0);
    f.wall.callMs.push_back(double(t.nsecsElapsed()) / 1e6);
    QCoro::waitFor(task);  // one save per write: the bytes below were all written
  }
  f.cpuPerWrite = (threadCpuMs() - cpuStart) / rounds;
  f.mbPerSecond = double(fileBytes) * rounds / (double(wall.nsecsElapsed()) / 1e9) / 1e6;
  f.stallMs = withMeter ? stall.stopMs() : 0;
  return f;
}

template <typename Call>
void measure(const char* what, int servers, int rounds, qint64 fileBytes, Call call) {
  // The 1 ms ticks of the stall meter cost event-thread time themselves, so CPU and throughput
  // come from a pass without the meter, the stall from a pass with it.
  const Figures plain = pass(rounds, fileBytes, call, false);
  const Figures metered = pass(rounds, fileBytes, call, true);
  std::printf(
      "%5d servers  %-20s call cpu %5.3f ms (max %5.3f), wall %5.3f ms (max %6.3f)  "
      "event-thread cpu/write %5.3f ms  stall %5.1f ms  %6.1f MB/s  (%d saves of %.1f MB)\n",
      servers, what, plain.cpu.mean(), plain.cpu.max(), plain.wall.mean(), plain.wall.max(),
      plain.cpuPerWrite, metered.stallMs, plain.mbPerSecond, rounds, double(fileBytes) / 1e6);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("Preference store benchmark (file on %s)\n", qPrintable(QDir::tempPath()));
  for (int servers : {50, 500, 5000}) {
    QTemporaryDir dir;
    test::FakeVault vault;
    PreferenceStore store(dir.filePath(QStringLiteral("preferences.json")), vault);
    QCoro::waitFor(store.open());
    const QString listA = serverList(servers, 0);
    const QString listB = serverList(servers, 1);
    QCoro::waitFor(store.writeText(k::kServersByCountry, listA));
    const qint64 size = QFileInfo(store.filePath()).size();
    const int rounds = servers >= 5000 ? 10 : 30;

    measure("small write", servers, rounds, size,
            [&](int i) { return store.writeInt(k::kVpnConnectedTime, 1700000000000 + i); });
    measure("server list rewrite", servers, rounds, size,
            [&](int i) { return store.writeText(k::kServersByCountry, i % 2 ? listA : listB); });
    measure("removal", servers, rounds, size,
            [&](int i) {
              return i % 2 ? store.remove(k::kVpnServer) : store.writeText(k::kVpnServer, QStringLiteral("x"));
            });
    // A burst of unawaited writes (a disconnect removes three keys): folded into few saves.
    {
      StallMeter stall;
      stall.start();
      QElapsedTimer t;
      t.start();
      for (int i = 0; i < 100; ++i) store.writeInt(k::kVpnConnectedTime, i);
      const double callMs = double(t.nsecsElapsed()) / 1e6;
      QCoro::waitFor(store.persisted());
      std::printf("%5d servers  %-20s 100 calls %7.3f ms in all, persisted after %6.1f ms, stall %6.1f ms\n",
                  servers, "100 unawaited writes", callMs, double(t.nsecsElapsed()) / 1e6, stall.stopMs());
    }
    {
      StallMeter stall;
      stall.start();
      QElapsedTimer t;
      t.start();
      auto task = store.clear();
      const double callMs = double(t.nsecsElapsed()) / 1e6;
      QCoro::waitFor(task);
      std::printf("%5d servers  %-20s call %7.3f ms, stall %6.1f ms\n", servers, "clear", callMs, stall.stopMs());
    }
  }
  return 0;
}
