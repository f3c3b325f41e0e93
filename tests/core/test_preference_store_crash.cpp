// Killing the program in the middle of a stream of writes never leaves a half-written
// preferences file: the file always parses and holds a state that was written, and every
// write that reported completion is in it.
//
// The same executable is the writer: started with "--writer <file>", it writes in a loop until
// it is killed with SIGKILL.

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "core/preference_store.h"
#include "support/fake_platform.h"
#include "support/prefs_test_support.h"

using namespace orv;
using namespace orv::test;
namespace k = orv::prefkeys;

namespace {

// The server list written in step i: its size changes with i, so a torn write cannot pass.
QString serversFor(qint64 i) {
  const int pad = int(20000 + (i % 7) * 60000);
  return QStringLiteral("{\"i\":%1,\"pad\":\"%2\"}").arg(i).arg(QString(pad, QLatin1Char('x')));
}

qint64 fileTime(const QString& path) {
  return readFileJson(path)["orvalis.vpn_connected_time"].get<qint64>();
}

int writer(const QString& path) {
  FakeVault vault;
  PreferenceStore store(path, vault);
  if (!QCoro::waitFor(store.open())) return 2;
  // Carries on from the last complete step in the file.
  auto last = parseJson(store.readText(k::kServersByCountry).value_or(QString()));
  const qint64 first = last.ok() ? (*last)["i"].get<qint64>() + 1 : 1;
  for (qint64 i = first;; ++i) {
    // One step: three changes, the last one awaited.
    store.writeInt(k::kVpnConnectedTime, i);
    store.writeText(k::kVpnServer, QString::number(i));
    if (!QCoro::waitFor(store.writeText(k::kServersByCountry, serversFor(i)))) return 3;
    std::printf("ack %lld\n", static_cast<long long>(i));
    std::fflush(stdout);
  }
}

}  // namespace

class TestPreferenceStoreCrash : public QObject {
  Q_OBJECT
 private slots:
  void killedWritesLeaveAWrittenState() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    QVERIFY(writeBytes(path, QByteArray("{\"other.app\":[1,{\"a\":null}],\"orvalis.vpn_connected_time\":0,"
                             "\"orvalis.vpn_server\":\"0\",\"orvalis.servers_by_country\":") +
                                 QByteArray::fromStdString(Json(serversFor(0).toStdString()).dump()) + "}"));
    const int rounds = 60;
    qint64 previous = 0;
    int roundsWithAcks = 0;
    auto* rng = QRandomGenerator::global();
    for (int round = 0; round < rounds; ++round) {
      QProcess child;
      child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), path});
      QVERIFY(child.waitForStarted());
      // Kill the stream of writes right after a random number of acknowledged saves: the
      // writer queues the next change at once, so the kill lands inside a save most times.
      QByteArray out;
      const int acksBeforeKill = int(rng->bounded(1, 6));
      while (out.count("ack ") < acksBeforeKill && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
      }
      child.kill();  // SIGKILL
      QVERIFY(child.waitForFinished());
      QCOMPARE(child.exitStatus(), QProcess::CrashExit);
      out += child.readAllStandardOutput();
      qint64 acked = previous;
      for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("ack ")) acked = line.mid(4).toLongLong();
      roundsWithAcks += acked > previous ? 1 : 0;

      const QByteArray bytes = readBytes(path);
      auto parsed = parseJson(bytes);
      QVERIFY2(parsed.ok() && parsed->is_object(), qPrintable(QStringLiteral("round %1").arg(round)));
      const Json& f = *parsed;
      QCOMPARE(toJsonText(f["other.app"]), QStringLiteral("[1,{\"a\":null}]"));
      QVERIFY(f["orvalis.vpn_connected_time"].is_number_integer());
      const qint64 t = f["orvalis.vpn_connected_time"].get<qint64>();
      const qint64 s = QString::fromStdString(f["orvalis.vpn_server"].get<std::string>()).toLongLong();
      auto servers = parseJson(QString::fromStdString(f["orvalis.servers_by_country"].get<std::string>()));
      QVERIFY(servers.ok());
      const qint64 c = (*servers)["i"].get<qint64>();
      QCOMPARE(QString::fromStdString(f["orvalis.servers_by_country"].get<std::string>()), serversFor(c));
      // The states a step passes through: (i, i-1, i-1), (i, i, i-1), (i, i, i).
      const bool written = (t == c + 1 && s == c) || (t == c + 1 && s == c + 1) || (t == c && s == c);
      QVERIFY2(written, qPrintable(QStringLiteral("t=%1 s=%2 c=%3").arg(t).arg(s).arg(c)));
      QVERIFY2(c >= acked, qPrintable(QStringLiteral("acknowledged %1, file holds %2").arg(acked).arg(c)));
      QVERIFY(c >= previous);
      previous = c;
    }
    qInfo("%d rounds, %d with completed writes, last step %lld", rounds, roundsWithAcks,
          static_cast<long long>(previous));
    QVERIFY(roundsWithAcks > rounds / 2);
    // The next start clears what a save cut short may have left behind.
    FakeVault vault;
    PreferenceStore store(path, vault);
    QVERIFY(QCoro::waitFor(store.open()).ok());
    QCOMPARE(store.readInt(k::kVpnConnectedTime), std::optional<qint64>(fileTime(path)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("preferences.json")});
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) return writer(QString::fromLocal8Bit(argv[2]));
  TestPreferenceStoreCrash test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_preference_store_crash.moc"
