// The sign-in screen, drawn by the real views and typed into key by key, against the real
// billing-sim: what reaches the billing server and what ends up in the preference store.

#include <QFile>
#include <QtTest>

#include "core/preference_store.h"
#include "screens/login_screen.h"
#include "screens/placeholder_screen.h"
#include "support/billing_sim_process.h"
#include "support/test_app.h"
#include "support/ui_harness.h"

#ifndef ORV_BILLING_SIM_PATH
#error "tests/CMakeLists.txt passes the billing-sim binary as ORV_BILLING_SIM_PATH"
#endif

using namespace orv;
using namespace orv::test;

namespace {

// The sign-in screen with stand-ins for the screens it leads to, so that only its own
// behaviour is under test.
void registerRoutes(AppContext& app) {
  app.navigator.registerRoute("/login",
                              [&app] { return ScreenState::create<LoginScreenState>(app); });
  for (const QString route : {"/dashboard", "/settings"}) {
    app.navigator.registerRoute(
        route, [&app, route] { return ScreenState::create<PlaceholderScreenState>(app, route); });
  }
}

constexpr int kWaitMs = 20000;  // bounds a broken run only


// The value of one part of a multipart/form-data body, as bytes.
QByteArray partValue(const QByteArray& body, const QByteArray& name) {
  const QByteArray marker = "name=\"" + name + "\"";
  const qsizetype at = body.indexOf(marker);
  if (at < 0) return "<no such part>";
  const qsizetype start = body.indexOf("\r\n\r\n", at) + 4;
  const qsizetype end = body.indexOf("\r\n--", start);
  return body.mid(start, end - start);
}

}  // namespace

class LoginBillingSimTest : public QObject {
  Q_OBJECT

  BillingSimProcess sim_{QStringLiteral(ORV_BILLING_SIM_PATH)};
  Json data_;

 private slots:
  void initTestCase() {
    QFile file(billingSimDataFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    data_ = Json::parse(file.readAll().toStdString());
    QVERIFY2(sim_.start({"--data", billingSimDataFile(), "--http"}), sim_.errors().constData());
  }

  void signIn_data() {
    QTest::addColumn<QString>("typedEmail");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<QString>("userId");  // empty: the server refuses
    QTest::newRow("accented letters, user id as text") << "  josé@orvalis.test  "
                                                       << "Pässwörd-3"
                                                       << "3001";
    QTest::newRow("spaces inside and around the password, numeric user id")
        << " spaced@orvalis.test  "
        << "  Späced Pass 4 "
        << "4004";
    // Had the spaces been cut off, this would be the right password.
    QTest::newRow("spaces the account's password lacks") << "josé@orvalis.test"
                                                         << " Pässwörd-3 "
                                                         << "";
  }
  void signIn() {
    QFETCH(QString, typedEmail);
    QFETCH(QString, typedPassword);
    QFETCH(QString, userId);
    const QString email = typedEmail.trimmed();

    TestApp app;
    app.deployment.billingBaseAddress = sim_.base;
    app.deployment.resellerId = QString::fromStdString(data_["reseller_id"].get<std::string>());
    app.deployment.accessKey = QString::fromStdString(data_["access_key"].get<std::string>());
    app.deployment.signingSecret =
        QString::fromStdString(data_["signing_secret"].get<std::string>());
    registerRoutes(app.ctx);
    UiHarness ui(app.ctx);
    app.navigator.push("/login");
    QTRY_VERIFY(ui.find("emailField"));
    ui.type(ui.find("emailField"), typedEmail);
    ui.type(ui.find("passwordField"), typedPassword);
    ui.click(ui.find("loginButton"));

    if (userId.isEmpty()) {
      QTRY_VERIFY_WITH_TIMEOUT(ui.find("loginError"), kWaitMs);
      QCOMPARE(app.navigator.describe(), QStringList{"/login"});
      for (const QString& key : allKeys()) QVERIFY2(!app.prefs.readText(key), qPrintable(key));
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(app.navigator.describe(), QStringList{"/dashboard"}, kWaitMs);
    }

    // What the sim parsed: the sign-in fields in order, the e-mail without its spaces.
    const Json requests = sim_.control("GET", "/__control/requests");
    QVERIFY(requests.is_array() && !requests.empty());
    const Json& fields = requests.back()["fields"];
    QStringList names;
    for (const Json& f : fields) names << QString::fromStdString(f["name"].get<std::string>());
    QCOMPARE(names, (QStringList{"action", "e", "p", "r", "format", "sc", "a"}));
    QCOMPARE(QString::fromStdString(fields[0]["value"].get<std::string>()), "ValidateLogin");
    QCOMPARE(QString::fromStdString(fields[1]["value"].get<std::string>()), email);
    // The sim masks "p" in its log; the raw body holds it as sent.
    const Json raw = sim_.control("GET", "/__control/last-raw");
    const auto body = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(raw["body_base64"].get<std::string>()),
        QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(body);
    QCOMPARE(partValue(*body, "p"), typedPassword.toUtf8());
    QCOMPARE(partValue(*body, "e"), email.toUtf8());

    if (userId.isEmpty()) return;
    // What was stored: the e-mail trimmed, the password as typed, the user id as text.
    QCOMPARE(app.prefs.readAccountEmail().value(), std::optional<QString>(email));
    QCOMPARE(app.prefs.readAccountPassword().value(), std::optional<QString>(typedPassword));
    QCOMPARE(app.prefs.readText(prefkeys::kVpnUserId), std::optional<QString>(userId));
    QCOMPARE(app.prefs.readText(prefkeys::kVpnEmail),
             std::optional<QString>(QString::fromLatin1(email.toUtf8().toBase64())));
    QVERIFY(QCoro::waitFor(app.prefs.persisted()));
    QCOMPARE(app.platform.fakeVault().entries.value(prefkeys::kVpnPassword),
             QString::fromLatin1(typedPassword.toUtf8().toBase64()));
  }
};

QTEST_MAIN(LoginBillingSimTest)
#include "test_login_billing_sim.moc"
