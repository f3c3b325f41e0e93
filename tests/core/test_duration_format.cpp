/*
 * Checks orv::formatDuration, which shows a signed count of seconds as hours:MM:SS, with unbounded
 * hours and two-digit minutes and seconds.
 */
#include <QTest>
#include <limits>

#include "core/duration_format.h"

class TestDurationFormat : public QObject {
  Q_OBJECT

 private slots:
  void formats_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << qint64(0) << "0:00:00";
    QTest::newRow("59 s") << qint64(59) << "0:00:59";
    QTest::newRow("61 s") << qint64(61) << "0:01:01";
    QTest::newRow("10 min") << qint64(600) << "0:10:00";
    QTest::newRow("just under an hour") << qint64(3599) << "0:59:59";
    QTest::newRow("1 h") << qint64(3600) << "1:00:00";
    QTest::newRow("10 h") << qint64(36000) << "10:00:00";
    QTest::newRow("hours past a day") << qint64(90061) << "25:01:01";
    QTest::newRow("1000 h") << qint64(3600000) << "1000:00:00";
    // Negative counts floor: minutes and seconds stay in 0..59.
    QTest::newRow("-1 s") << qint64(-1) << "-1:59:59";
    QTest::newRow("-5 s") << qint64(-5) << "-1:59:55";
    QTest::newRow("-60 s") << qint64(-60) << "-1:59:00";
    QTest::newRow("-3600 s") << qint64(-3600) << "-1:00:00";
    // -3601 floors to -2 hours, which leaves 3599 s, shown as 59:59.
    QTest::newRow("-3601 s") << qint64(-3601) << "-2:59:59";
    // qint64 max is 2562047788015215 hours plus 1807 s. The minimum floors to -2562047788015216
    // hours plus 1792 s, so the hour arithmetic must not overflow at either end.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "2562047788015215:30:07";
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-2562047788015216:29:52";
  }

  void formats() {
    QFETCH(qint64, seconds);
    QFETCH(QString, shown);
    QCOMPARE(orv::formatDuration(seconds), shown);
  }
};

QTEST_GUILESS_MAIN(TestDurationFormat)
#include "test_duration_format.moc"
