// The JSON helpers and the record accessors.

#include <QtTest>

#include "core/json.h"
#include "core/records.h"

using namespace orv;

class TestJson : public QObject {
  Q_OBJECT
 private slots:
  void renderAsText_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("string as is") << "\"a \\\"b\\\" é\"" << QString::fromUtf8("a \"b\" é");
    QTest::newRow("empty string") << "\"\"" << QString();
    QTest::newRow("integer") << "12345" << "12345";
    QTest::newRow("negative") << "-7" << "-7";
    QTest::newRow("big unsigned") << "18446744073709551615" << "18446744073709551615";
    QTest::newRow("float") << "1.5" << "1.5";
    QTest::newRow("true") << "true" << "true";
    QTest::newRow("false") << "false" << "false";
    QTest::newRow("null") << "null" << "null";
    QTest::newRow("array compact") << "[1, \"a\" , null]" << "[1,\"a\",null]";
    QTest::newRow("object keeps order") << "{\"z\": 1, \"a\": {\"y\": 2, \"b\": 3}}"
                                        << "{\"z\":1,\"a\":{\"y\":2,\"b\":3}}";
  }
  void renderAsText() {
    QFETCH(QString, json);
    QFETCH(QString, text);
    auto parsed = parseJson(json);
    QVERIFY(parsed.ok());
    QCOMPARE(orv::renderAsText(*parsed), text);
  }

  void toJsonTextKeepsOrderAndIsCompact() {
    Json j = Json::object();
    j["Name"] = "b";
    j["IP"] = "1.2.3.4";
    j["Flag"] = "f";
    QCOMPARE(toJsonText(j), QStringLiteral("{\"Name\":\"b\",\"IP\":\"1.2.3.4\",\"Flag\":\"f\"}"));
    QCOMPARE(toJsonText(*parseJson(toJsonText(j))), toJsonText(j));
  }

  void toJsonTextNeverThrowsOnBadUtf8() {
    Json j = std::string("\xff\xfe");
    QVERIFY(!toJsonText(j).isEmpty());
  }

  void parseJsonRejectsMalformed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated") << QByteArray("{\"a\":");
    QTest::newRow("trailing garbage") << QByteArray("{} x");
    QTest::newRow("single quotes") << QByteArray("{'a':1}");
    QTest::newRow("bad utf-8 in string") << QByteArray("\"\xff\"");
  }
  void parseJsonRejectsMalformed() {
    QFETCH(QByteArray, bytes);
    auto r = parseJson(bytes);
    QVERIFY(!r.ok());
    QVERIFY(!r.error().isEmpty());
  }

  void withoutPasswordsAtAnyDepth() {
    auto j = *parseJson(QStringLiteral(
        "{\"result\":\"success\",\"password\":\"x\",\"data\":[{\"id\":1,\"password\":\"y\",\"n\":{\"password\":\"z\",\"k\":2}}]}"));
    QCOMPARE(toJsonText(withoutPasswords(j)),
             QStringLiteral("{\"result\":\"success\",\"data\":[{\"id\":1,\"n\":{\"k\":2}}]}"));
    QCOMPARE(toJsonText(withoutPasswords(Json("password"))), QStringLiteral("\"password\""));
  }

  void serverAccessors() {
    auto s = *parseJson(QStringLiteral(
        "{\"Name\":\"Berlin 1\",\"IP\":\"10.0.0.1\",\"Flag\":\"https://f/de.png\",\"ovpn\":\"client\\n\",\"hostname\":\"de1\",\"country\":\"Germany\"}"));
    QCOMPARE(records::serverName(s), QStringLiteral("Berlin 1"));
    QCOMPARE(records::serverIp(s), QStringLiteral("10.0.0.1"));
    QCOMPARE(records::serverFlag(s), QStringLiteral("https://f/de.png"));
    QCOMPARE(records::serverOvpn(s), QStringLiteral("client\n"));
    QCOMPARE(records::serverHostname(s), QStringLiteral("de1"));
    QCOMPARE(records::serverCountry(s), QStringLiteral("Germany"));
    auto other = *parseJson(QStringLiteral("{\"Name\":\"x\",\"IP\":\"10.0.0.1\"}"));
    QVERIFY(records::sameServer(s, other));
    QVERIFY(!records::sameServer(s, Json::object()));
    QVERIFY(!records::sameServer(Json::object(), Json::object()));
    QCOMPARE(records::serverName(Json::array()), QString());
    QCOMPARE(records::serverName(Json()), QString());
  }

  void serviceAccessors() {
    auto s = *parseJson(QStringLiteral(
        "{\"pid\":42,\"name\":\"VPN &amp; more\",\"status\":\"Active\",\"billingcycle\":\"Monthly\",\"nextduedate\":\"2025-03-04\"}"));
    QCOMPARE(records::servicePid(s), QStringLiteral("42"));
    QCOMPARE(records::serviceName(s), QStringLiteral("VPN &amp; more"));
    QVERIFY(records::serviceIsActive(s));
    QCOMPARE(records::serviceBillingCycle(s), QStringLiteral("Monthly"));
    QCOMPARE(records::serviceNextDueDate(s), QStringLiteral("2025-03-04"));
    QCOMPARE(records::servicePid(*parseJson(QStringLiteral("{\"pid\":\"42\"}"))), QStringLiteral("42"));
    QVERIFY(!records::serviceIsActive(*parseJson(QStringLiteral("{\"status\":\"Suspended\"}"))));
    QVERIFY(records::serviceIsActive(*parseJson(QStringLiteral("{\"status\":\"ACTIVE\"}"))));
  }

  void vpnDetailsAccessors() {
    auto d = *parseJson(QStringLiteral("{\"id\":17,\"username\":\"u\",\"password\":\"p\"}"));
    QCOMPARE(records::vpnDetailsId(d), std::optional<qint64>(17));
    QCOMPARE(records::vpnDetailsUsername(d), QStringLiteral("u"));
    QCOMPARE(records::vpnDetailsPassword(d), QStringLiteral("p"));
    QVERIFY(!records::vpnDetailsService(d).has_value());
    QVERIFY(!records::vpnDetailsId(*parseJson(QStringLiteral("{\"id\":\"17\"}"))).has_value());
    QVERIFY(!records::vpnDetailsId(*parseJson(QStringLiteral("{\"id\":1.5}"))).has_value());
    QVERIFY(!records::vpnDetailsId(Json::array()).has_value());
  }
};

QTEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"
