#include <QDir>
#include <QFile>
#include <QtTest>

#include "app/pages.h"
#include "core/multipart.h"
#include "screens/login_screen.h"
#include "screens/placeholder_screen.h"
#include "support/scripted_http_server.h"
#include "support/test_app.h"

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

constexpr int kNetworkWaitMs = 10000;  // bounds a broken run only

// Every console line of the test, so that a test can check what was printed and that no
// secret was. One instance at a time.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    lines_().clear();
    previous_ = qInstallMessageHandler(&ConsoleCapture::handle);
  }
  ~ConsoleCapture() { qInstallMessageHandler(previous_); }
  QStringList lines() const { return lines_(); }
  QStringList linesStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& line : lines_())
      if (line.startsWith(prefix)) out << line;
    return out;
  }

  // Called with every line as it is printed; a test may act on the screen from here.
  static inline std::function<void(const QString&)> onLine;

 private:
  static QStringList& lines_() {
    static QStringList lines;
    return lines;
  }
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    lines_() << message;
    if (onLine) onLine(message);
  }
  QtMessageHandler previous_;
};

// A connection page factory that records what it was asked for.
struct RecordedConnectPage {
  RecordedConnectPage() {
    setConnectPageFactory([this](AppContext& app, Json server, bool connectOnOpen) {
      servers.push_back(server);
      flags.push_back(connectOnOpen);
      return ScreenState::create<PlaceholderConnectPage>(app, std::move(server), connectOnOpen);
    });
  }
  ~RecordedConnectPage() { setConnectPageFactory(nullptr); }
  std::vector<Json> servers;
  std::vector<bool> flags;
};

QByteArray boundaryOf(const RecordedRequest& request) {
  const QByteArray type = request.header("content-type");
  const QByteArray prefix = "multipart/form-data; boundary=";
  return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

// The application with a scripted billing server and the sign-in screen on the stack.
struct SignIn {
  TestApp app;
  ScriptedHttpServer server;
  std::weak_ptr<ScreenState> screen;

  SignIn() {
    app.deployment.billingBaseAddress = server.baseUrl();
    registerRoutes(app.ctx);
  }
  LoginScreenState* open() {
    app.navigator.push(QStringLiteral("/login"));
    settle();
    auto* state = qobject_cast<LoginScreenState*>(app.navigator.topScreen());
    if (state) screen = state->shared_from_this();
    return state;
  }
  LoginScreenState* state() const { return qobject_cast<LoginScreenState*>(screen.lock().get()); }
  // Waits until the screen's sequences have all ended and nothing holds the state any more.
  bool released() {
    app.navigator.clear();
    return QTest::qWaitFor([&] { return screen.expired(); }, kNetworkWaitMs);
  }
  QStringList stored() const {
    QStringList out;
    for (const QString& key : {prefkeys::kVpnEmail, prefkeys::kVpnPassword, prefkeys::kVpnUserId})
      if (app.prefs.readText(key)) out << key;
    return out;
  }
};

}  // namespace

class LoginScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void validateEmail_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    const QString enter = "Please enter your email";
    const QString invalid = "Enter a valid email address";
    QTest::newRow("empty") << "" << enter;
    QTest::newRow("only white space") << " \t\n " << enter;
    QTest::newRow("plain") << "user@example.com"
                           << "";
    QTest::newRow("spaces around") << "  user@example.com \t"
                                   << "";
    QTest::newRow("two dots after the @") << "user@mail.example.com"
                                          << "";
    QTest::newRow("letters outside ASCII") << "josé@exämple.test"
                                           << "";
    QTest::newRow("user name without @") << "username" << invalid;
    QTest::newRow("no dot after the @") << "user@example" << invalid;
    QTest::newRow("dot only before the @") << "first.last@example" << invalid;
    QTest::newRow("two @") << "user@@example.com" << invalid;
    QTest::newRow("@ in the domain") << "user@exa@mple.com" << invalid;
    QTest::newRow("nothing before the @") << "@example.com" << invalid;
    QTest::newRow("nothing between @ and dot") << "user@.com" << invalid;
    QTest::newRow("nothing after the dot") << "user@example." << invalid;
    QTest::newRow("a line break before a second @") << "a@b.c\n@d" << invalid;
  }
  void validateEmail() {
    QFETCH(QString, value);
    QFETCH(QString, message);
    QCOMPARE(LoginScreenState::_validateEmail(value).value_or(QString()), message);
  }

  void validatePassword_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("only spaces") << "    " << true;
    QTest::newRow("spaces around other signs") << "  pass word " << false;
    QTest::newRow("one sign") << "x" << false;
  }
  void validatePassword() {
    QFETCH(QString, value);
    QFETCH(bool, refused);
    QCOMPARE(LoginScreenState::_validatePassword(value).value_or(QString()),
             refused ? QStringLiteral("Please enter your password") : QString());
  }

  void absentValuesAreRefused() {
    QCOMPARE(LoginScreenState::_validateEmail(std::nullopt),
             QStringLiteral("Please enter your email"));
    QCOMPARE(LoginScreenState::_validatePassword(std::nullopt),
             QStringLiteral("Please enter your password"));
  }

  // A field is checked as soon as the user changes it; an untouched field only when the form
  // is submitted, and then nothing is sent.
  void fieldsAreCheckedOnEditAndOnSubmit() {
    SignIn f;
    LoginScreenState* s = f.open();
    QVERIFY(s);
    QVERIFY(s->emailMessage().isEmpty());
    s->setEmail("user");
    QCOMPARE(s->emailMessage(), QStringLiteral("Enter a valid email address"));
    QVERIFY(s->passwordMessage().isEmpty());
    s->setEmail("user@example.com");
    QVERIFY(s->emailMessage().isEmpty());
    s->submit();
    settle();
    QCOMPARE(s->passwordMessage(), QStringLiteral("Please enter your password"));
    QVERIFY(!s->isSubmitting());
    s->setPassword("   ");
    QCOMPARE(s->passwordMessage(), QStringLiteral("Please enter your password"));
    s->submit();
    settle();
    QVERIFY(f.server.requests().isEmpty());
    QVERIFY(f.stored().isEmpty());
    QCOMPARE(f.app.navigator.describe(), QStringList{"/login"});
  }

  void emptyStoreKeepsTheForm() {
    SignIn f;
    LoginScreenState* s = f.open();
    QVERIFY(s);
    QVERIFY(!s->isRedirecting());
    f.app.clock().advance(10'000);
    QCOMPARE(f.app.navigator.describe(), QStringList{"/login"});
    QVERIFY(!s->isRedirecting());
  }

  void storedSignInIsForwarded_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("connected");  // empty: not stored
    QTest::addColumn<QString>("server");     // empty: not stored
    QTest::addColumn<QStringList>("stack");
    const QString record = R"({"Name":"Zürich 1","IP":"203.0.113.31","Flag":"","ovpn":"x"})";
    const QStringList dashboard{"/dashboard"};
    const QStringList both{"/dashboard", "ConnectPage"};
    QTest::newRow("no tunnel") << "dXNlckBleGFtcGxlLmNvbQ=="
                               << "" << record << dashboard;
    QTest::newRow("stored empty e-mail counts") << ""
                                                << ""
                                                << "" << dashboard;
    QTest::newRow("tunnel up") << "dXNlckBleGFtcGxlLmNvbQ=="
                               << "true" << record << both;
    QTest::newRow("other text than true") << "dXNlckBleGFtcGxlLmNvbQ=="
                                          << "True" << record << dashboard;
    QTest::newRow("tunnel up, no server") << "dXNlckBleGFtcGxlLmNvbQ=="
                                          << "true"
                                          << "" << dashboard;
    QTest::newRow("tunnel up, server an array") << "dXNlckBleGFtcGxlLmNvbQ=="
                                                << "true"
                                                << "[" + record + "]" << dashboard;
    QTest::newRow("tunnel up, server not JSON") << "dXNlckBleGFtcGxlLmNvbQ=="
                                                << "true"
                                                << "{\"Name\":" << dashboard;
  }
  // The busy view for exactly one second, then the dashboard, with the connection screen for
  // the recorded server above it when a tunnel is recorded as up.
  void storedSignInIsForwarded() {
    QFETCH(QString, email);
    QFETCH(QString, connected);
    QFETCH(QString, server);
    QFETCH(QStringList, stack);
    RecordedConnectPage pages;
    SignIn f;
    QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnEmail, email)));
    QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnPassword, "cHc=")));
    if (!connected.isEmpty())
      QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnConnected, connected)));
    if (!server.isEmpty())
      QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnServer, server)));

    LoginScreenState* s = f.open();
    QVERIFY(s);
    QVERIFY(s->isRedirecting());
    f.app.clock().advance(999);
    QCOMPARE(f.app.navigator.describe(), QStringList{"/login"});
    f.app.clock().advance(1);
    QCOMPARE(f.app.navigator.describe(), stack);
    if (stack.size() == 2) {
      QCOMPARE(pages.servers.size(), size_t(1));
      // The record as stored, members in their order.
      QCOMPARE(toJsonText(pages.servers.front()), server);
      QCOMPARE(pages.flags.front(), false);
    } else {
      QVERIFY(pages.servers.empty());
    }
    QVERIFY(f.released());
  }

  // A stored e-mail without a password (the vault refused it, or it was removed) shows the
  // form: forwarding would only bounce off the dashboard and back here without end.
  void storedEmailWithoutPasswordShowsTheForm_data() {
    QTest::addColumn<bool>("emptyPassword");
    QTest::newRow("no password") << false;
    QTest::newRow("empty password") << true;
  }
  void storedEmailWithoutPasswordShowsTheForm() {
    QFETCH(bool, emptyPassword);
    SignIn f;
    QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnEmail, "dUBlLmNvbQ==")));
    if (emptyPassword) QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnPassword, "")));
    LoginScreenState* s = f.open();
    QVERIFY(s);
    QVERIFY(!s->isRedirecting());
    f.app.clock().advance(5000);
    QCOMPARE(f.app.navigator.describe(), QStringList{"/login"});
  }

  // Closing the screen during the one-second wait releases its timer: nothing navigates later.
  void closedDuringTheWaitDoesNotForward_data() {
    QTest::addColumn<bool>("tunnel");
    QTest::newRow("no tunnel") << false;
    QTest::newRow("tunnel up") << true;
  }
  void closedDuringTheWaitDoesNotForward() {
    QFETCH(bool, tunnel);
    RecordedConnectPage pages;
    SignIn f;
    QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnEmail, "dUBlLmNvbQ==")));
    QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnPassword, "cHc=")));
    if (tunnel) {
      QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnConnected, "true")));
      QVERIFY(QCoro::waitFor(f.app.prefs.writeText(prefkeys::kVpnServer, R"({"Name":"A"})")));
    }
    QVERIFY(f.open());
    f.app.clock().advance(500);
    f.app.navigator.replace("/settings");
    QCOMPARE(f.app.clock().pendingTimers(), 0);
    f.app.clock().advance(5000);
    QCOMPARE(f.app.navigator.describe(), QStringList{"/settings"});
    QVERIFY(pages.servers.empty());
    QVERIFY(f.screen.expired());
  }

  void signInIsSentAndStored_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("userId");
    QTest::newRow("numeric user id")
        << QByteArray(R"({"result":"success","userid":1042})") << "1042";
    QTest::newRow("text user id") << QByteArray(R"({"result":"success","userid":"3001"})")
                                  << "3001";
    QTest::newRow("no user id") << QByteArray(R"({"result":"success"})") << "";
  }
  // The e-mail without the spaces around it, the password exactly as typed, in the fields and
  // order of a sign-in request; then the dashboard replaces the screen.
  void signInIsSentAndStored() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, userId);
    SignIn f;
    f.server.enqueue(ScriptedReply::respond(200, reply));
    LoginScreenState* s = f.open();
    QVERIFY(s);
    s->setEmail("  josé@example.com \t");
    s->setPassword(" pass wörd ");
    s->submit();
    QVERIFY(s->isSubmitting());
    QTRY_COMPARE_WITH_TIMEOUT(f.app.navigator.describe(), QStringList{"/dashboard"},
                              kNetworkWaitMs);

    QCOMPARE(f.server.requests().size(), 1);
    const RecordedRequest& request = f.server.requests().front();
    const QString email = "josé@example.com";
    const FormFields expected{
        {"action", "ValidateLogin"},        {"e", email},       {"p", " pass wörd "},
        {"r", f.app.deployment.resellerId}, {"format", "JSON"}, {"sc", f.app.api.signature(email)},
        {"a", f.app.deployment.accessKey}};
    QCOMPARE(request.body, multipart::encode(expected, boundaryOf(request)));

    QCOMPARE(f.app.prefs.readAccountEmail().value(), std::optional<QString>(email));
    QCOMPARE(f.app.prefs.readAccountPassword().value(), std::optional<QString>(" pass wörd "));
    QCOMPARE(f.app.prefs.readText(prefkeys::kVpnUserId), std::optional<QString>(userId));
    QVERIFY(f.released());
  }

  // The reply goes to the console without any member named "password", and nothing typed as
  // the password is printed anywhere.
  void loginResponseIsPrintedWithoutPasswords() {
    ConsoleCapture console;
    SignIn f;
    f.server.enqueue(
        ScriptedReply::respond(200, R"({"result":"success","userid":7,"password":"reply-secret",)"
                                    R"("data":[{"password":"deep-secret","name":"n"}]})"));
    LoginScreenState* s = f.open();
    s->setEmail("user@example.com");
    s->setPassword("typed-secret");
    s->submit();
    QTRY_COMPARE_WITH_TIMEOUT(f.app.navigator.describe(), QStringList{"/dashboard"},
                              kNetworkWaitMs);
    QCOMPARE(
        console.linesStartingWith("Login response: "),
        QStringList{R"(Login response: {"result":"success","userid":7,"data":[{"name":"n"}]})"});
    QVERIFY(f.released());
    for (const QString& line : console.lines()) {
      QVERIFY2(!line.contains("secret"), qPrintable(line));
      QVERIFY2(!line.contains("dHlwZWQtc2VjcmV0"), qPrintable(line));  // its Base64
    }
  }

  void everyFailureGivesTheSameLine_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const int respond = int(ScriptedReply::Kind::Respond);
    QTest::newRow("refused") << respond << 200
                             << QByteArray(
                                    R"({"result":"error","message":"Invalid email or password"})");
    QTest::newRow("server error") << respond << 500 << QByteArray(R"({"result":"success"})");
    QTest::newRow("not JSON") << respond << 200 << QByteArray("<html>oops</html>");
    QTest::newRow("result in other case")
        << respond << 200 << QByteArray(R"({"result":"Success"})");
    QTest::newRow("result not text") << respond << 200 << QByteArray(R"({"result":true})");
    QTest::newRow("connection dropped") << int(ScriptedReply::Kind::Drop) << 0 << QByteArray();
  }
  // The form comes back with the error line and what the user typed; nothing is stored; the
  // next press clears the line while its request runs.
  void everyFailureGivesTheSameLine() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    SignIn f;
    ScriptedReply reply = ScriptedReply::respond(status, body);
    reply.kind = ScriptedReply::Kind(kind);
    // Every attempt fails alike: the network layer may send a dropped request once more.
    f.server.setFallback(reply);
    LoginScreenState* s = f.open();
    s->setEmail(" user@example.com ");
    s->setPassword("wrong");
    s->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!s->isSubmitting(), kNetworkWaitMs);
    QVERIFY(s->hasLoginError());
    QCOMPARE(s->loginError(), QStringLiteral("Login failed. Please check your credentials."));
    QCOMPARE(s->email(), QStringLiteral(" user@example.com "));
    QCOMPARE(s->password(), QStringLiteral("wrong"));
    QVERIFY(f.stored().isEmpty());
    QCOMPARE(f.app.navigator.describe(), QStringList{"/login"});

    const qsizetype sent = f.server.requests().size();
    s->submit();
    QVERIFY(s->isSubmitting());
    QVERIFY(!s->hasLoginError());
    QTRY_VERIFY_WITH_TIMEOUT(!s->isSubmitting(), kNetworkWaitMs);
    QVERIFY(s->hasLoginError());
    QVERIFY(f.server.requests().size() > sent);
    QVERIFY(f.released());
  }

  // A server that never answers: the request's time limit ends it like any other failure.
  void unansweredRequestEndsAtItsTimeLimit() {
    SignIn f;
    f.server.enqueue(ScriptedReply::hang());
    LoginScreenState* s = f.open();
    s->setEmail("user@example.com");
    s->setPassword("pw");
    s->submit();
    QTRY_COMPARE_WITH_TIMEOUT(f.server.requests().size(), 1, kNetworkWaitMs);
    f.app.clock().advance(ApiService::kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!s->isSubmitting(), kNetworkWaitMs);
    QCOMPARE(s->loginError(), QStringLiteral("Login failed. Please check your credentials."));
    QVERIFY(f.released());
  }

  // The button is disabled while a request runs, but Enter in a field still submits: neither
  // may start a second request.
  void secondRequestCannotStartWhileOneRuns() {
    SignIn f;
    f.server.enqueue(ScriptedReply::respond(200, R"({"result":"error"})"));
    LoginScreenState* s = f.open();
    s->setEmail("user@example.com");
    s->setPassword("pw");
    s->submit();
    s->submit();
    settle();
    s->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!s->isSubmitting(), kNetworkWaitMs);
    settle();
    QCOMPARE(f.server.requests().size(), 1);
    QVERIFY(f.released());
  }

  void storingFails_data() {
    QTest::addColumn<bool>("vaultRefuses");
    QTest::addColumn<bool>("fileRefuses");
    QTest::newRow("vault refuses") << true << false;
    QTest::newRow("file cannot be saved") << false << true;
    QTest::newRow("both") << true << true;
  }
  // A sign-in that cannot be written does not leave the button spinning: the form comes back
  // with the error line, no part of the sign-in stays behind in memory, the file or the vault,
  // and a later try goes through once storage works again.
  void storingFails() {
    QFETCH(bool, vaultRefuses);
    QFETCH(bool, fileRefuses);
    SignIn f;
    const QString prefsFile = f.app.prefs.filePath();
    f.app.platform.fakeVault().failing = vaultRefuses;
    // A folder where the file should be: every save of the plain file fails.
    if (fileRefuses) QVERIFY(QDir().mkpath(prefsFile));
    f.server.setFallback(ScriptedReply::respond(200, R"({"result":"success","userid":5})"));
    LoginScreenState* s = f.open();
    s->setEmail("user@example.com");
    s->setPassword("pw");
    s->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!s->isSubmitting(), kNetworkWaitMs);
    QCOMPARE(s->loginError(), QStringLiteral("Login failed. Please check your credentials."));
    QCOMPARE(f.app.navigator.describe(), QStringList{"/login"});
    QVERIFY(f.stored().isEmpty());
    QVERIFY(f.app.platform.fakeVault().entries.isEmpty());
    if (!fileRefuses) {
      QCoro::waitFor(f.app.prefs.persisted());
      QFile file(prefsFile);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray saved = file.readAll();
      QVERIFY2(!saved.contains("vpn_"), saved.constData());
    }

    f.app.platform.fakeVault().failing = false;
    if (fileRefuses) QVERIFY(QDir(prefsFile).removeRecursively());
    s->submit();
    QTRY_COMPARE_WITH_TIMEOUT(f.app.navigator.describe(), QStringList{"/dashboard"},
                              kNetworkWaitMs);
    QCOMPARE(f.stored().size(), 3);
    QVERIFY(f.released());
  }

  // The screen leaves during each wait of a sign-in: the request, or the write of the sign-in.
  // What the billing server accepted is still stored; the screen itself changes nothing.
  void closedDuringSignIn_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("vaultRefuses");
    QTest::addColumn<bool>("stored");
    const QByteArray ok = R"({"result":"success","userid":5})";
    const QByteArray refused = R"({"result":"error"})";
    QTest::newRow("request, accepted") << "request" << ok << false << true;
    QTest::newRow("request, refused") << "request" << refused << false << false;
    QTest::newRow("write, stored") << "write" << ok << false << true;
    QTest::newRow("write, vault refuses") << "write" << ok << true << false;
  }
  void closedDuringSignIn() {
    QFETCH(QString, when);
    QFETCH(QByteArray, reply);
    QFETCH(bool, vaultRefuses);
    QFETCH(bool, stored);
    ConsoleCapture console;
    SignIn f;
    f.app.platform.fakeVault().failing = vaultRefuses;
    f.server.enqueue(ScriptedReply::respond(200, reply));
    LoginScreenState* s = f.open();
    s->setEmail("user@example.com");
    s->setPassword("pw");
    // The console line comes between the reply and the write of the sign-in.
    Navigator& navigator = f.app.navigator;
    ConsoleCapture::onLine = [&](const QString& line) {
      if (when == "write" && line.startsWith("Login response: ")) navigator.replace("/settings");
    };
    s->submit();
    if (when == "request") navigator.replace("/settings");
    QVERIFY(QTest::qWaitFor([&] { return f.screen.expired(); }, kNetworkWaitMs));
    ConsoleCapture::onLine = nullptr;
    QCOMPARE(console.linesStartingWith("Login response: ").size(), 1);
    QCOMPARE(navigator.describe(), QStringList{"/settings"});
    QCOMPARE(f.stored().size(), stored ? 3 : 0);
  }
};

QTEST_GUILESS_MAIN(LoginScreenTest)
#include "test_login_screen.moc"
