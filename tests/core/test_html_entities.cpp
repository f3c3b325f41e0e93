/*
 * Checks orv::decodeHtmlEntities on named and numeric character references. Named references need
 * a closing semicolon and match the generated table case-sensitively. Numeric references take
 * decimal or hex digits and map invalid code points to U+FFFD. Anything malformed or unknown is
 * copied unchanged. The last test walks the whole generated table to prove that the decoder's
 * lookup finds each name.
 */
#include <QTest>

#include "core/html_entities.h"

using orv::decodeHtmlEntities;

class TestHtmlEntities : public QObject {
  Q_OBJECT

 private slots:
  void decodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("plain") << "Premium VPN"
                           << "Premium VPN";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ampersand") << "R&amp;D Plan"
                               << "R&D Plan";
    QTest::newRow("common five") << "&lt;&gt;&quot;&apos;&amp;"
                                 << "<>\"'&";
    QTest::newRow("upper-case legacy name") << "&AMP;&LT;"
                                            << "&<";
    QTest::newRow("letter case matters") << "&Dot;&dot;&DD;&dd;"
                                         << "\u00A8\u02D9\u2145\u2146";
    QTest::newRow("first name of the table") << "&AElig;"
                                             << "\u00C6";
    QTest::newRow("last name of the table") << "&zwnj;"
                                            << "\u200C";
    QTest::newRow("longest name") << "&CounterClockwiseContourIntegral;"
                                  << "\u2233";
    QTest::newRow("digits in a name") << "&frac34; &sup2;"
                                      << "\u00BE \u00B2";
    QTest::newRow("astral") << "&Afr;" << QString::fromUcs4(U"\U0001D504");
    QTest::newRow("two code points") << "&NotEqualTilde;&ThickSpace;&fjlig;"
                                     << "\u2242\u0338\u205F\u200Afj";
    QTest::newRow("adjacent") << "&amp;&amp;&amp;"
                              << "&&&";
    // Output is never rescanned, so a decoded ampersand does not start a new reference.
    QTest::newRow("not decoded twice") << "&amp;lt; &amp;#38;"
                                       << "&lt; &#38;";

    QTest::newRow("decimal") << "&#38;&#169;"
                             << "&\u00A9";
    QTest::newRow("leading zeros") << "&#00000038;"
                                   << "&";
    QTest::newRow("hex") << "&#x26;&#XA9;&#x1F600;"
                         << "&\u00A9" + QString::fromUcs4(U"\U0001F600");
    QTest::newRow("hex mixed case") << "&#xaB;&#xAb;"
                                    << "\u00AB\u00AB";
    // U+10FFFF is the largest accepted value. Zero, surrogates, anything above U+10FFFF and
    // numbers too large to hold all become U+FFFD rather than wrapping round.
    QTest::newRow("largest") << "&#x10FFFF;" << QString::fromUcs4(U"\U0010FFFF");
    QTest::newRow("zero") << "a&#0;b"
                          << "a\uFFFDb";
    QTest::newRow("surrogates") << "&#xD800;&#57343;"
                                << "\uFFFD\uFFFD";
    QTest::newRow("beyond Unicode") << "&#x110000;&#1114112;"
                                    << "\uFFFD\uFFFD";
    QTest::newRow("huge") << "&#99999999999999999999999999;"
                          << "\uFFFD";
    // Values 128 to 159 go through the windows-1252 table. A slot that table leaves undefined,
    // such as 129, keeps its own value.
    QTest::newRow("windows-1252 range") << "&#128;&#150;&#x9F;"
                                        << "\u20AC\u2013\u0178";
    QTest::newRow("undefined windows-1252") << "&#129;"
                                            << "\u0081";

    // Malformed or unknown references stay exactly as written.
    QTest::newRow("bare ampersand") << "AT & T"
                                    << "AT & T";
    QTest::newRow("trailing ampersand") << "end&"
                                        << "end&";
    // Unlike some numeric cases one might expect, no name is decoded without its semicolon, even a
    // name that exists.
    QTest::newRow("legacy name without ;") << "&amp &copy2024 &lt"
                                           << "&amp &copy2024 &lt";
    QTest::newRow("unknown name") << "&notaname; &Amp;"
                                  << "&notaname; &Amp;";
    QTest::newRow("empty name") << "&;"
                                << "&;";
    // One character past the longest name is not found, so a lookup never matches just a prefix of
    // the text.
    QTest::newRow("name too long") << "&CounterClockwiseContourIntegralX;"
                                   << "&CounterClockwiseContourIntegralX;";
    QTest::newRow("numeric without ;") << "&#38 &#x26"
                                       << "&#38 &#x26";
    QTest::newRow("numeric without digits") << "&#; &#x; &#X;"
                                            << "&#; &#x; &#X;";
    QTest::newRow("bad hex digit") << "&#x2G;"
                                   << "&#x2G;";
    QTest::newRow("hex digits in decimal") << "&#2A;"
                                           << "&#2A;";
    QTest::newRow("non-ASCII digits") << "&#\u0663\u0668;"
                                      << "&#\u0663\u0668;";
    // A new ampersand ends the pending reference: &am stays as text and scanning restarts at the
    // second ampersand.
    QTest::newRow("second & restarts") << "&am&amp;"
                                       << "&am&";
    // After a failed reference the scan carries on and still decodes the next one.
    QTest::newRow("a failed one then a good one") << "&#x;&#65;"
                                                  << "&#x;A";
  }

  void decodes() {
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(decodeHtmlEntities(text), decoded);
  }

  // The lookup is a binary search: a table sorted in another order than the decoder compares
  // in would lose names silently. Every generated row must be found, inside other text.
  void everyNameOfTheTableIsFound() {
    // Mirrors the rows of the generated include. second is 0 when the name stands for a single
    // code point.
    struct Row {
      const char* name;
      char32_t first;
      char32_t second;
    };
    static constexpr Row kRows[] = {
#include "core/html_entities_table.inc"
    };
    // Guards against an empty or cut-short include, which would let the loop pass without checking
    // anything.
    QVERIFY(std::size(kRows) > 2000);
    for (const Row& row : kRows) {
      QString expected = QStringLiteral("x");
      expected += QString::fromUcs4(&row.first, 1);
      if (row.second != 0) expected += QString::fromUcs4(&row.second, 1);
      expected += QStringLiteral("y");
      // Wrapping each reference in x and y checks that the decoder consumes exactly the reference
      // and leaves its neighbours untouched. A failure reports the row's name.
      const QString text = QStringLiteral("x&%1;y").arg(QLatin1String(row.name));
      QVERIFY2(decodeHtmlEntities(text) == expected, row.name);
    }
  }
};

QTEST_GUILESS_MAIN(TestHtmlEntities)
#include "test_html_entities.moc"
