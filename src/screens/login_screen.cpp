#include "screens/login_screen.h"

#include <QDebug>
#include <QRegularExpression>

#include "app/app_context.h"
#include "app/navigator.h"
#include "app/pages.h"
#include "core/api_service.h"
#include "core/json.h"
#include "core/preference_store.h"

namespace orv {

void LoginScreenState::initState() { _checkIfLoggedIn(); }

void LoginScreenState::dispose() {
  redirectTimer_.reset();
  ScreenState::dispose();
}

QCoro::Task<> LoginScreenState::_checkIfLoggedIn() {
  auto self = this->self<LoginScreenState>();
  PreferenceStore& prefs = app().prefs;
  const Status opened = co_await prefs.open();
  if (!opened) co_return;
  // Forwarding needs the password too: the dashboard sends a user without one straight back
  // here, and forwarding again would bounce between the two screens for ever (as after a run
  // in which the credential vault refused the password).
  const bool hasPassword = !prefs.readText(prefkeys::kVpnPassword).value_or(QString()).isEmpty();
  if (!prefs.readText(prefkeys::kVpnEmail) || !hasPassword || !mounted()) co_return;
  _isRedirecting = true;
  emit stateChanged();
  // A timer rather than a suspended wait, so that leaving the screen releases it at once.
  std::weak_ptr<LoginScreenState> weak = self;
  redirectTimer_ = app().platform.clock().schedule(kRedirectDelayMs, false, [weak] {
    if (auto screen = weak.lock(); screen && screen->mounted()) screen->_forward();
  });
}

void LoginScreenState::_forward() {
  auto self = this->self<LoginScreenState>();  // replace() discards this screen
  PreferenceStore& prefs = app().prefs;
  Navigator& navigator = app().navigator;
  if (prefs.readText(prefkeys::kVpnConnected) != QStringLiteral("true")) {
    navigator.replace(QStringLiteral("/dashboard"));
    return;
  }
  // The connection screen needs the recorded server; without one the dashboard is all that
  // can be shown.
  const Result<Json> server = parseJson(prefs.readText(prefkeys::kVpnServer).value_or(QString()));
  navigator.replace(QStringLiteral("/dashboard"));
  if (server && server->is_object()) navigator.push(makeConnectPage(app(), server.value(), false));
}

std::optional<QString> LoginScreenState::_validateEmail(const std::optional<QString>& value) {
  // Anchored at both ends of the whole text, so a line break cannot end the match early.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[^@]+@[^@]+\\.[^@]+")));
  const QString text = value.value_or(QString()).trimmed();
  if (text.isEmpty()) return QStringLiteral("Please enter your email");
  if (!pattern.match(text).hasMatch()) return QStringLiteral("Enter a valid email address");
  return std::nullopt;
}

std::optional<QString> LoginScreenState::_validatePassword(const std::optional<QString>& value) {
  if (value.value_or(QString()).trimmed().isEmpty())
    return QStringLiteral("Please enter your password");
  return std::nullopt;
}

bool LoginScreenState::Form::validate(const QString& email, const QString& password) {
  emailMessage = _validateEmail(email);
  passwordMessage = _validatePassword(password);
  return !emailMessage && !passwordMessage;
}

void LoginScreenState::setEmail(const QString& text) {
  if (text == _emailController) return;
  _emailController = text;
  _formKey.emailMessage = _validateEmail(text);
  emit formChanged();
}

void LoginScreenState::setPassword(const QString& text) {
  if (text == _passwordController) return;
  _passwordController = text;
  _formKey.passwordMessage = _validatePassword(text);
  emit formChanged();
}

void LoginScreenState::submit() {
  // A view can outlive its screen by a moment; a key press then must not start anything.
  if (mounted()) _login();
}

QCoro::Task<> LoginScreenState::_login() {
  auto self = this->self<LoginScreenState>();
  // The button is disabled meanwhile, but Enter in a field still arrives here.
  if (_isSubmitting || _isRedirecting || !mounted()) co_return;
  const bool valid = _formKey.validate(_emailController, _passwordController);
  emit formChanged();
  if (!valid) co_return;

  _isSubmitting = true;
  _loginError.reset();
  emit stateChanged();

  const QString email = _emailController.trimmed();
  const QString password = _passwordController;
  ApiService& api = app().api;
  FormFields fields = api.signedFields(QStringLiteral("ValidateLogin"), email, password);
  const Json reply = co_await api.post(std::move(fields));
  qInfo().noquote() << QStringLiteral("Login response: ") + renderAsText(withoutPasswords(reply));

  const auto result = reply.find("result");
  if (result != reply.end() && result->is_string() && result->get<std::string>() == "success") {
    const auto userId = reply.find("userid");
    const QString userIdText = userId != reply.end() ? renderAsText(*userId) : QString();
    const Status stored = co_await app().prefs.writeSignIn(email, password, userIdText);
    if (stored) {
      if (mounted()) app().navigator.replace(QStringLiteral("/dashboard"));
      co_return;
    }
    qWarning().noquote() << QStringLiteral("Could not store the sign-in: ") + stored.error();
    co_await _forgetSignIn();
  }

  if (!mounted()) co_return;
  _loginError = kLoginFailed;
  _isSubmitting = false;
  emit stateChanged();
}

QCoro::Task<> LoginScreenState::_forgetSignIn() {
  auto self = this->self<LoginScreenState>();
  PreferenceStore& prefs = app().prefs;
  const QString keys[] = {prefkeys::kVpnEmail, prefkeys::kVpnPassword, prefkeys::kVpnUserId};
  for (const QString& key : keys) {
    // The in-memory value goes at once; a removal that cannot be persisted is on the console.
    co_await prefs.remove(key);
  }
}

}  // namespace orv
