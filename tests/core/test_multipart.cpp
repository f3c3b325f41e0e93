#include <QRegularExpression>
#include <QtTest>

#include "core/multipart.h"

using namespace orv;

class TestMultipart : public QObject {
  Q_OBJECT

 private slots:
  void bodyIsByteExact() {
    const FormFields fields{{"action", "ValidateLogin"},
                            {"e", "user@example.com"},
                            {"p", QString::fromUtf8("caf\u00e9-Pass")},
                            {"u", ""}};
    const QByteArray expected =
        "--b0und.ary_X\r\n"
        "content-disposition: form-data; name=\"action\"\r\n"
        "\r\n"
        "ValidateLogin\r\n"
        "--b0und.ary_X\r\n"
        "content-disposition: form-data; name=\"e\"\r\n"
        "\r\n"
        "user@example.com\r\n"
        "--b0und.ary_X\r\n"
        "content-disposition: form-data; name=\"p\"\r\n"
        "content-type: text/plain; charset=utf-8\r\n"
        "content-transfer-encoding: binary\r\n"
        "\r\n"
        "caf\xc3\xa9-Pass\r\n"
        "--b0und.ary_X\r\n"
        "content-disposition: form-data; name=\"u\"\r\n"
        "content-type: text/plain; charset=utf-8\r\n"
        "content-transfer-encoding: binary\r\n"
        "\r\n"
        "\r\n"
        "--b0und.ary_X--\r\n";
    QCOMPARE(multipart::encode(fields, "b0und.ary_X"), expected);
  }

  void noFieldsIsJustTheClosingLine() {
    QCOMPARE(multipart::encode({}, "xyz"), QByteArray("--xyz--\r\n"));
  }

  void partHeaders_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("extraLines");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << true << QByteArray();
    QTest::newRow("plain ASCII") << QStringLiteral("JSON") << false << QByteArray("JSON");
    QTest::newRow("ASCII punctuation and DEL")
        << QStringLiteral("a b~\x7f") << false << QByteArray("a b~\x7f");
    QTest::newRow("first sign past ASCII")
        << QString(QChar(0x80)) << true << QByteArray("\xc2\x80");
    QTest::newRow("accented password")
        << QString::fromUtf8("P\u00e4ssw\u00f6rd") << true << QByteArray("P\xc3\xa4ssw\xc3\xb6rd");
    QTest::newRow("outside the BMP")
        << QString::fromUtf8("key\U0001F511") << true << QByteArray("key\xf0\x9f\x94\x91");
  }
  void partHeaders() {
    QFETCH(QString, value);
    QFETCH(bool, extraLines);
    QFETCH(QByteArray, bytes);
    QCOMPARE(multipart::needsPartHeaders(value), extraLines);
    const QByteArray head = "--B\r\ncontent-disposition: form-data; name=\"v\"\r\n";
    const QByteArray extra = extraLines ? QByteArray(
                                              "content-type: text/plain; charset=utf-8\r\n"
                                              "content-transfer-encoding: binary\r\n")
                                        : QByteArray();
    QCOMPARE(multipart::encode({{"v", value}}, "B"),
             head + extra + "\r\n" + bytes + "\r\n--B--\r\n");
  }

  void nameEscaping_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("onWire");
    QTest::newRow("plain") << QStringLiteral("pid") << QByteArray("pid");
    QTest::newRow("double quote") << QStringLiteral("a\"b\"") << QByteArray("a%22b%22");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QByteArray("a%0D%0Ab");
    QTest::newRow("bare LF") << QStringLiteral("a\nb") << QByteArray("a%0D%0Ab");
    QTest::newRow("bare CR") << QStringLiteral("a\rb") << QByteArray("a%0D%0Ab");
    QTest::newRow("LF CR is two breaks") << QStringLiteral("\n\r") << QByteArray("%0D%0A%0D%0A");
    QTest::newRow("header injection") << QStringLiteral("x\"\r\ncontent-type: evil")
                                      << QByteArray("x%22%0D%0Acontent-type: evil");
    QTest::newRow("non-ASCII kept as UTF-8")
        << QString::fromUtf8("n\u00e4me") << QByteArray("n\xc3\xa4me");
  }
  void nameEscaping() {
    QFETCH(QString, name);
    QFETCH(QByteArray, onWire);
    QCOMPARE(multipart::escapeName(name), onWire);
    const QByteArray body = multipart::encode({{name, "v"}}, "B");
    QVERIFY(body.contains("name=\"" + onWire + "\"\r\n"));
    // The disposition stays one line whatever the name holds.
    QCOMPARE(body.count("\r\n"), 5);
  }

  void boundaryIsFreshAndLegal() {
    // Token signs that are also boundary signs, so the content-type needs no quoting.
    static const QRegularExpression legal(QStringLiteral("^[A-Za-z0-9._-]{1,70}$"));
    const QByteArray first = multipart::randomBoundary();
    QVERIFY2(legal.match(QString::fromLatin1(first)).hasMatch(), first.constData());
    QVERIFY(first.size() <= multipart::kMaxBoundaryLength);
    QVERIFY(multipart::randomBoundary() != first);
    QCOMPARE(multipart::contentType("abc"), QByteArray("multipart/form-data; boundary=abc"));
  }

  void buildUsesItsBoundaryThroughout() {
    const FormFields fields{{"action", "getservices"}, {"u", ""}};
    const multipart::Form form = multipart::build(fields);
    QCOMPARE(form.body, multipart::encode(fields, form.boundary));
    QVERIFY(form.body.endsWith("--" + form.boundary + "--\r\n"));
  }
};

QTEST_GUILESS_MAIN(TestMultipart)
#include "test_multipart.moc"
