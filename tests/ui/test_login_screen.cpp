#include <QDir>
#include <QQuickItem>
#include <QtTest>

#include "core/preference_store.h"
#include "screens/login_screen.h"
#include "screens/placeholder_screen.h"
#include "support/scripted_http_server.h"
#include "support/test_app.h"
#include "support/ui_harness.h"
#include "support/xvfb_session.h"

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

constexpr int kWaitMs = 10000;  // bounds a broken run only
const QString kScreenshotEnv = QStringLiteral("ORV_LOGIN_SCREENSHOT");

// The real views over a test application with a scripted billing server.
struct Screen {
  TestApp app;
  ScriptedHttpServer server;
  std::unique_ptr<UiHarness> ui;

  Screen() {
    app.deployment.billingBaseAddress = server.baseUrl();
    registerRoutes(app.ctx);
    ui = std::make_unique<UiHarness>(app.ctx);
  }
  ~Screen() {
    ui.reset();
    app.navigator.clear();
  }
  QQuickItem* find(const QString& name) const { return ui->find(name); }
  QString text(const QString& name) const {
    QQuickItem* item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("<not shown>");
  }
  void pressReturnIn(const QString& field) {
    QQuickItem* item = find(field);
    QVERIFY(item);
    item->forceActiveFocus();
    QTest::keyClick(ui->window(), Qt::Key_Return);
  }
};

// How many pixels lie within a small distance of colour; every pixel is looked at, so thin
// lines and small text count.
int pixelsNear(const QImage& image, const QColor& colour) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  int hits = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (qAbs(qRed(c) - colour.red()) + qAbs(qGreen(c) - colour.green()) +
              qAbs(qBlue(c) - colour.blue()) <
          24)
        ++hits;
    }
  }
  return hits;
}

}  // namespace

class LoginScreenUiTest : public QObject {
  Q_OBJECT
 private slots:
  void formShowsAndStays() {
    Screen s;
    s.app.navigator.push("/login");
    QTRY_VERIFY(s.find("loginForm"));
    QVERIFY(!s.find("loginBusyView"));
    QVERIFY(!s.find("loginError"));
    QCOMPARE(s.find("loginLogo")->height(), 100.0);
    QCOMPARE(s.find("loginForm")->width(), 450.0);
    QCOMPARE(s.find("loginButton")->height(), 50.0);
    QCOMPARE(s.text("loginButton"), QStringLiteral("Login"));
    const int passwordEcho = 2;  // TextInput.Password
    QCOMPARE(s.find("passwordField")->property("echoMode").toInt(), passwordEcho);
    s.app.clock().advance(5000);
    QVERIFY(s.find("loginForm"));
  }

  // Pressing the button with empty fields shows both messages; typing then checks the e-mail
  // at every change.
  void validatorMessages() {
    Screen s;
    s.app.navigator.push("/login");
    QTRY_VERIFY(s.find("loginButton"));
    s.ui->click(s.find("loginButton"));
    QTRY_COMPARE(s.text("emailFieldMessage"), QStringLiteral("Please enter your email"));
    QCOMPARE(s.text("passwordFieldMessage"), QStringLiteral("Please enter your password"));

    s.ui->type(s.find("emailField"), "user");
    QTRY_COMPARE(s.text("emailFieldMessage"), QStringLiteral("Enter a valid email address"));
    s.ui->type(s.find("emailField"), "@example.com");
    QTRY_VERIFY(!s.find("emailFieldMessage"));
    s.ui->type(s.find("passwordField"), "   ");
    QCOMPARE(s.text("passwordFieldMessage"), QStringLiteral("Please enter your password"));
    s.ui->type(s.find("passwordField"), "x");
    QTRY_VERIFY(!s.find("passwordFieldMessage"));
    QVERIFY(s.server.requests().isEmpty());
  }

  // While the request runs the button is disabled and shows the small white spinner instead
  // of its label; a failure brings the label back with the error line under the form.
  void spinnerWhileSubmittingThenErrorLine() {
    Screen s;
    s.server.enqueue(ScriptedReply::hang());
    s.app.navigator.push("/login");
    QTRY_VERIFY(s.find("emailField"));
    s.ui->type(s.find("emailField"), "user@example.com");
    s.ui->type(s.find("passwordField"), "wrong");
    QVERIFY(!s.find("loginSpinner"));
    s.ui->click(s.find("loginButton"));

    QTRY_VERIFY(s.find("loginSpinner"));
    QQuickItem* spinner = s.find("loginSpinner");
    QCOMPARE(spinner->width(), 16.0);
    QCOMPARE(spinner->height(), 16.0);
    QCOMPARE(spinner->property("lineWidth").toReal(), 2.0);
    QCOMPARE(spinner->property("color").value<QColor>(), QColor(Qt::white));
    QQuickItem* button = s.find("loginButton");
    QVERIFY(!button->isEnabled());
    QVERIFY(s.text("loginButton").isEmpty());
    QVERIFY(!s.find("loginError"));
    // The fields stay editable meanwhile.
    QVERIFY(s.find("emailField")->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(s.server.requests().size(), 1, kWaitMs);
    s.app.clock().advance(ApiService::kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(s.find("loginError"), kWaitMs);
    QCOMPARE(s.text("loginError"), QStringLiteral("Login failed. Please check your credentials."));
    QVERIFY(button->isEnabled());
    QVERIFY(!s.find("loginSpinner"));
    QCOMPARE(s.text("loginButton"), QStringLiteral("Login"));
    QCOMPARE(s.text("emailField"), QStringLiteral("user@example.com"));
  }

  void enterInEitherFieldSubmits_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("e-mail field") << "emailField";
    QTest::newRow("password field") << "passwordField";
  }
  void enterInEitherFieldSubmits() {
    QFETCH(QString, field);
    Screen s;
    s.server.enqueue(ScriptedReply::respond(200, R"({"result":"success","userid":9})"));
    s.app.navigator.push("/login");
    QTRY_VERIFY(s.find("emailField"));
    s.ui->type(s.find("emailField"), " user@example.com ");
    s.ui->type(s.find("passwordField"), "pw");
    s.pressReturnIn(field);
    QTRY_COMPARE_WITH_TIMEOUT(s.app.navigator.describe(), QStringList{"/dashboard"}, kWaitMs);
    QCOMPARE(s.server.requests().size(), 1);
    QTRY_VERIFY(s.find("placeholderScreen"));
    QVERIFY(!s.find("loginScreen"));
  }

  // A stored sign-in: the busy view in place of the form for one second, then the dashboard,
  // or the connection screen above a new dashboard when a tunnel is recorded as up.
  void forwarding_data() {
    QTest::addColumn<bool>("tunnel");
    QTest::newRow("no tunnel") << false;
    QTest::newRow("tunnel up") << true;
  }
  void forwarding() {
    QFETCH(bool, tunnel);
    Screen s;
    QVERIFY(QCoro::waitFor(s.app.prefs.writeText(prefkeys::kVpnEmail, "dUBlLmNvbQ==")));
    QVERIFY(QCoro::waitFor(s.app.prefs.writeText(prefkeys::kVpnPassword, "cHc=")));
    if (tunnel) {
      QVERIFY(QCoro::waitFor(s.app.prefs.writeText(prefkeys::kVpnConnected, "true")));
      QVERIFY(QCoro::waitFor(
          s.app.prefs.writeText(prefkeys::kVpnServer, R"({"Name":"Frankfurt 1","IP":"1.2.3.4"})")));
    }
    s.app.navigator.push("/login");
    QTRY_VERIFY(s.find("loginBusyView"));
    QVERIFY(!s.find("loginForm"));
    QVERIFY(s.find("busyIndicator"));
    s.app.clock().advance(999);
    QVERIFY(s.find("loginBusyView"));
    s.app.clock().advance(1);
    QTRY_VERIFY(!s.find("loginScreen"));
    if (!tunnel) {
      QCOMPARE(s.app.navigator.describe(), QStringList{"/dashboard"});
      QTRY_VERIFY(s.find("entry0"));
      QVERIFY(!s.find("backButton"));
      return;
    }
    QCOMPARE(s.app.navigator.describe(), (QStringList{"/dashboard", "ConnectPage"}));
    // The dashboard lies hidden below; the connection screen shows, with a way back to it.
    QVERIFY(!s.find("entry0"));
    QTRY_VERIFY(s.find("entry1"));
    QObject* page = s.find("entry1")->property("item").value<QObject*>();
    QVERIFY(page);
    QCOMPARE(page->property("canGoBack").toBool(), true);
    QTRY_VERIFY(s.find("backButton"));
    s.ui->click(s.find("backButton"));
    QTRY_COMPARE(s.app.navigator.describe(), QStringList{"/dashboard"});
  }

  // The form with its validation messages, drawn by the real views in a real X window. The
  // test runs itself again under Xvfb for this: the platform of a process is fixed at start.
  void validationScreenshot() {
    const QString target = qEnvironmentVariable(kScreenshotEnv.toLatin1().constData());
    if (!target.isEmpty()) {
      // The run inside the X server.
      Screen s;
      s.app.navigator.push("/login");
      QTRY_VERIFY(s.find("loginButton"));
      s.ui->type(s.find("emailField"), "user@example");
      s.ui->click(s.find("loginButton"));
      QTRY_VERIFY(s.find("passwordFieldMessage"));
      QCOMPARE(s.text("emailFieldMessage"), QStringLiteral("Enter a valid email address"));
      const QImage shot = s.ui->grab();
      QVERIFY(!shot.isNull());
      QVERIFY(shot.save(target));
      return;
    }

    XvfbSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    const QString outDir = QStringLiteral(ORV_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(outDir));
    const QString path = outDir + "/login-validation.png";
    QFile::remove(path);

    const QString failed =
        runDrawingPass(x, "validationScreenshot", kScreenshotEnv.toLatin1().constData(), path);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    const QImage shot(path);
    QVERIFY2(!shot.isNull(), qPrintable("no screenshot at " + path));
    QCOMPARE(shot.size(), QSize(650, 1000));
    QVERIFY(!isBlank(shot));
    // The messages in the error colour and the button's blue are both on it.
    QVERIFY(pixelsNear(shot, QColor("#BA1A1A")) > 50);
    QVERIFY(shareOfColour(shot, QColor("#0062FF")) > 0.005);
    qInfo().noquote() << "screenshot:" << path;
  }
};

QTEST_MAIN(LoginScreenUiTest)
#include "test_login_screen.moc"
