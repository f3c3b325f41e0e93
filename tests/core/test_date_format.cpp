/*
 * Pins down formatDate, which turns a due-date text into a day with its ordinal suffix, an
 * abbreviated month and a year. Absent or unreadable input gives a dash instead. The data rows
 * cover the accepted ISO 8601-style shapes, fields that overflow and carry into the next day,
 * month or year, offsets that move the moment to its UTC date, and texts that must be rejected
 * whole. A generated walk over a 400-year cycle checks carries and leap years against plain
 * counting, and getDaySuffix is checked for every day of a month.
 */
#include <QTest>

#include "core/date_format.h"

using orv::formatDate;
using orv::getDaySuffix;

class TestDateFormat : public QObject {
  Q_OBJECT

 private slots:
  void formatsDueDates_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("shown");

    // Suffixes and month names.
    QTest::newRow("1st") << "2025-01-01"
                         << "1st Jan, 2025";
    QTest::newRow("2nd") << "2025-02-02"
                         << "2nd Feb, 2025";
    QTest::newRow("3rd") << "2025-03-03"
                         << "3rd Mar, 2025";
    QTest::newRow("4th") << "2025-04-04"
                         << "4th Apr, 2025";
    // 11th, 12th and 13th take th even though they end in 1, 2 and 3.
    QTest::newRow("11th") << "2025-05-11"
                          << "11th May, 2025";
    QTest::newRow("12th") << "2025-06-12"
                          << "12th Jun, 2025";
    QTest::newRow("13th") << "2025-07-13"
                          << "13th Jul, 2025";
    QTest::newRow("20th") << "2025-06-20"
                          << "20th Jun, 2025";
    QTest::newRow("21st") << "2025-08-21"
                          << "21st Aug, 2025";
    QTest::newRow("22nd") << "2025-09-22"
                          << "22nd Sep, 2025";
    QTest::newRow("23rd") << "2025-10-23"
                          << "23rd Oct, 2025";
    QTest::newRow("31st") << "2025-12-31"
                          << "31st Dec, 2025";
    QTest::newRow("Nov") << "2025-11-30"
                         << "30th Nov, 2025";

    // Accepted shapes.
    QTest::newRow("with time") << "2024-12-31 00:00:00"
                               << "31st Dec, 2024";
    // A fractional second is accepted and has no effect on the date.
    QTest::newRow("T and fraction") << "2024-12-31T23:59:59.999999"
                                    << "31st Dec, 2024";
    // Hours alone are enough after the T.
    QTest::newRow("hours only") << "2024-12-31T23"
                                << "31st Dec, 2024";
    // The basic format without separators is read too, with or without a time.
    QTest::newRow("compact") << "20250304"
                             << "4th Mar, 2025";
    QTest::newRow("compact time") << "20250304T101112"
                                  << "4th Mar, 2025";
    QTest::newRow("plus sign") << "+2025-03-04"
                               << "4th Mar, 2025";
    // A leading sign allows more than four year digits, here six.
    QTest::newRow("six-digit year") << "+123456-01-01"
                                    << "1st Jan, 123456";
    // Negative years show a minus and no padding, and year 0 exists, so years count with no gap at
    // zero.
    QTest::newRow("negative year") << "-0044-03-15"
                                   << "15th Mar, -44";
    QTest::newRow("year 0") << "0000-01-01"
                            << "1st Jan, 0";

    // Out-of-range fields carry into the next unit.
    QTest::newRow("Feb 30") << "2025-02-30"
                            << "2nd Mar, 2025";
    QTest::newRow("Feb 29 leap") << "2024-02-29"
                                 << "29th Feb, 2024";
    QTest::newRow("Feb 29 non-leap") << "2023-02-29"
                                     << "1st Mar, 2023";
    QTest::newRow("Feb 29 1900") << "1900-02-29"
                                 << "1st Mar, 1900";
    QTest::newRow("Feb 29 2000") << "2000-02-29"
                                 << "29th Feb, 2000";
    // Day 0 is the day before the 1st.
    QTest::newRow("day 0") << "2025-03-00"
                           << "28th Feb, 2025";
    // Month 0 is December of the year before.
    QTest::newRow("month 0") << "2025-00-15"
                             << "15th Dec, 2024";
    QTest::newRow("month 13") << "2025-13-01"
                              << "1st Jan, 2026";
    // Month 99 lies 98 months past January, which is 8 years and 2 months, so it lands in March
    // 2033.
    QTest::newRow("month 99") << "2025-99-01"
                              << "1st Mar, 2033";
    // January, February and March of 2025 hold 31 + 28 + 31 = 90 days, so day 99 is the 9th of
    // April.
    QTest::newRow("day 99") << "2025-01-99"
                            << "9th Apr, 2025";
    // Month 0 gives December of year -1, and day 0 steps back one more day to 30 November.
    QTest::newRow("all zero") << "0000-00-00"
                              << "30th Nov, -1";
    // Hour 24 rolls into the next day, which here is also the next year.
    QTest::newRow("hour 24") << "2025-12-31 24:00:00"
                             << "1st Jan, 2026";
    // Minute 60 at 23h rolls to midnight of the next day.
    QTest::newRow("minute 60 at 23h") << "2025-01-31T23:60"
                                      << "1st Feb, 2025";
    // Second 99 at 23:59 lands past midnight and carries a day.
    QTest::newRow("second 99 at day end") << "2025-01-31T23:59:99"
                                          << "1st Feb, 2025";

    // A zone turns the moment into its UTC date; without one the written date stands.
    QTest::newRow("Z") << "2025-01-01T00:00:00Z"
                       << "1st Jan, 2025";
    // 01:00 at +02:00 is 23:00 UTC on the previous day.
    QTest::newRow("east zone back a day") << "2025-01-01T01:00:00+02:00"
                                          << "31st Dec, 2024";
    // 23:00 at -01:00 is 00:00 UTC the next day, and the offset may be written without a colon.
    QTest::newRow("west zone on a day") << "2024-12-31T23:00-0100"
                                        << "1st Jan, 2025";
    // 00:30 at +01 is 23:30 UTC on the 28th, since 2025 is not a leap year.
    QTest::newRow("hour-only zone") << "2025-03-01T00:30+01"
                                    << "28th Feb, 2025";
    // The offset's minutes count: 00:20 less 30 minutes is 23:50 on the day before.
    QTest::newRow("zone minutes count") << "2025-03-01T00:20+00:30"
                                        << "28th Feb, 2025";
    // An offset can push year 0 back into year -1.
    QTest::newRow("zone across year 0") << "0000-01-01T00:00+01:00"
                                        << "31st Dec, -1";

    // Unreadable texts.
    QTest::newRow("empty") << ""
                           << "\u2014";
    QTest::newRow("slashes") << "31/12/2025"
                             << "\u2014";
    QTest::newRow("3-digit year") << "999-01-01"
                                  << "\u2014";
    QTest::newRow("7-digit year") << "1234567-01-01"
                                  << "\u2014";
    QTest::newRow("one-digit month") << "2025-1-01"
                                     << "\u2014";
    QTest::newRow("leading space") << " 2025-01-01"
                                   << "\u2014";
    QTest::newRow("trailing text") << "2025-01-01x"
                                   << "\u2014";
    QTest::newRow("T without time") << "2025-01-01T"
                                    << "\u2014";
    QTest::newRow("zone without time") << "2025-01-01Z"
                                       << "\u2014";
    QTest::newRow("lower-case t") << "2025-01-01t10:00"
                                  << "\u2014";
    QTest::newRow("non-ASCII digits") << "\u0662\u0660\u0662\u0665-01-01"
                                      << "\u2014";
    QTest::newRow("words") << "next month"
                           << "\u2014";
  }

  void formatsDueDates() {
    QFETCH(QString, due);
    QFETCH(QString, shown);
    QCOMPARE(formatDate(due), shown);
  }

  // A missing value gives the same dash as an unreadable one.
  void absentDueDateIsADash() { QCOMPARE(formatDate(std::nullopt), QStringLiteral("\u2014")); }

  // Walks the edges of every month of a 400-year cycle and the years around 0: each text must
  // name the day that plain counting gives, so no carry or leap rule is off by one.
  void monthEdgesOfACycle() {
    // Month lengths for a common year; February gets its extra day from the leap test below.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Years -2 to 401 cover a full 400-year cycle plus both sides of year 0 and of year 400.
    for (int year = -2; year <= 401; ++year) {
      // In C++ the remainder keeps the sign of the dividend, so -4 % 4 is 0 and year -4 counts as
      // leap while -2 and -1 do not.
      const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
      for (int month = 1; month <= 12; ++month) {
        const int days = kDays[month - 1] + (month == 2 && leap);
        // The month's edges: its first and last day, and "length + 1", which must roll into
        // the 1st of the next month.
        for (int day : {1, days, days + 1}) {
          // Negative years are written as a minus and four zero-padded digits: year -2, month 3,
          // day 1 gives -0002-03-01.
          const QString due = QStringLiteral("%1%2-%3-%4")
                                  .arg(year < 0 ? "-" : "")
                                  .arg(std::abs(year), 4, 10, QLatin1Char('0'))
                                  .arg(month, 2, 10, QLatin1Char('0'))
                                  .arg(day, 2, 10, QLatin1Char('0'));
          const bool rolls = day > days;
          const int shownDay = rolls ? 1 : day;
          // month % 12 + 1 maps December to January and every other month to the next one.
          const int shownMonth = rolls ? month % 12 + 1 : month;
          // Only a roll out of December moves the year: 0400-12-32 is expected as 1st Jan, 401.
          const int shownYear = rolls && month == 12 ? year + 1 : year;
          // The expected text reuses getDaySuffix, so a wrong suffix is caught by daySuffixes
          // rather than here.
          const QString expected = QStringLiteral("%1%2 %3, %4")
                                       .arg(shownDay)
                                       .arg(getDaySuffix(shownDay))
                                       .arg(QLatin1String(kMonths[shownMonth - 1]))
                                       .arg(shownYear);
          QCOMPARE(formatDate(due), expected);
        }
      }
    }
  }

  void daySuffixes_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("suffix");
    // Entry 0 is never read, so the day number indexes the table directly; 21 and 31 take st, 22
    // nd and 23 rd.
    const char* expected[32] = {"th", "st", "nd", "rd", "th", "th", "th", "th", "th", "th", "th",
                                "th", "th", "th", "th", "th", "th", "th", "th", "th", "th", "st",
                                "nd", "rd", "th", "th", "th", "th", "th", "th", "th", "st"};
    for (int day = 1; day <= 31; ++day)
      QTest::addRow("%d", day) << day << QString::fromLatin1(expected[day]);
  }

  void daySuffixes() {
    QFETCH(int, day);
    QFETCH(QString, suffix);
    QCOMPARE(getDaySuffix(day), suffix);
  }
};

QTEST_GUILESS_MAIN(TestDateFormat)
#include "test_date_format.moc"
