// Time from process start to the first rendered frame of the real program, side by side with
// a bare Qt Quick Material window (the floor), both in the same private X server. The frame
// is the render loop's own "frame rendered" log line, so nothing in the program is
// instrumented for this. Prints each median and their ratio.
//
// Usage: bench_startup [runs]   (default 15)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "support/staged_program.h"
#include "support/xvfb_session.h"

namespace {

qint64 timeToFirstFrame(const QString& program, const QString& display, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("HOME", home);
  env.insert("QT_LOGGING_RULES", "qt.scenegraph.time.renderloop=true");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(home);
  p.setReadChannel(QProcess::StandardError);
  QElapsedTimer t;
  t.start();
  p.start(program, {});
  QByteArray err;
  qint64 elapsed = -1;
  while (t.elapsed() < 20000 && p.waitForReadyRead(20000)) {
    err += p.readAllStandardError();
    if (err.contains("frame rendered")) {
      elapsed = t.elapsed();
      break;
    }
  }
  p.kill();
  p.waitForFinished(5000);
  return elapsed;
}

qint64 median(std::vector<qint64> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  orv::test::XvfbSession x;
  if (!x.ok()) {
    std::fprintf(stderr, "%s\n", qPrintable(x.error()));
    return 1;
  }
  const QString dir = QCoreApplication::applicationDirPath();
  QTemporaryDir install;
  const QString orvalis = orv::test::stageProgram(install, dir + "/../src/orvalis");
  const QString floor = dir + "/startup_floor";
  QTemporaryDir home;
  std::vector<qint64> real, bare;
  for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine load
    bare.push_back(timeToFirstFrame(floor, x.display(), home.path()));
    real.push_back(timeToFirstFrame(orvalis, x.display(), home.path()));
  }
  const qint64 r = median(real), b = median(bare);
  std::printf("runs: %d\nfloor (bare Material window): median %lld ms\n", runs, (long long)b);
  std::printf("orvalis: median %lld ms\nratio orvalis/floor: %.2f\n", (long long)r,
              b > 0 ? double(r) / double(b) : 0.0);
  return r > 0 && b > 0 ? 0 : 1;
}
