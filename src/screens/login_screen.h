#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "app/screen_state.h"
#include "platform/platform.h"

namespace orv {

// The sign-in screen. On creation it forwards a stored sign-in to the dashboard (and to the
// connection screen above it when a tunnel is recorded as up); otherwise it shows the form,
// checks the credentials with the billing server and stores them on success.
class LoginScreenState : public ScreenState {
  Q_OBJECT
  // The fields' texts, as the user types them.
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
  // The validators' messages under the fields; empty when there is none.
  Q_PROPERTY(QString emailMessage READ emailMessage NOTIFY formChanged)
  Q_PROPERTY(QString passwordMessage READ passwordMessage NOTIFY formChanged)
  Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
  Q_PROPERTY(bool isRedirecting READ isRedirecting NOTIFY stateChanged)
  Q_PROPERTY(bool hasLoginError READ hasLoginError NOTIFY stateChanged)
  Q_PROPERTY(QString loginError READ loginError NOTIFY stateChanged)

 public:
  static constexpr int kRedirectDelayMs = 1000;
  static inline const QString kLoginFailed =
      QStringLiteral("Login failed. Please check your credentials.");

  using ScreenState::ScreenState;

  QString viewSource() const override { return QStringLiteral("qrc:/qml/LoginScreen.qml"); }
  QString name() const override { return QStringLiteral("/login"); }
  void initState() override;
  void dispose() override;

  // A message for the e-mail field, or nothing when the text is acceptable.
  static std::optional<QString> _validateEmail(const std::optional<QString>& value);
  static std::optional<QString> _validatePassword(const std::optional<QString>& value);

  // The sign-in button and Enter in either field.
  Q_INVOKABLE void submit();

  QString email() const { return _emailController; }
  QString password() const { return _passwordController; }
  // A change by the user: from now on the field is checked at every change.
  void setEmail(const QString& text);
  void setPassword(const QString& text);
  QString emailMessage() const { return _formKey.emailMessage.value_or(QString()); }
  QString passwordMessage() const { return _formKey.passwordMessage.value_or(QString()); }
  bool isSubmitting() const { return _isSubmitting; }
  bool isRedirecting() const { return _isRedirecting; }
  bool hasLoginError() const { return _loginError.has_value(); }
  QString loginError() const { return _loginError.value_or(QString()); }

 signals:
  void formChanged();
  void stateChanged();

 private:
  // What the form shows under each field. A field's message is set when the user changes the
  // field and, for both fields at once, when the whole form is validated.
  struct Form {
    std::optional<QString> emailMessage;
    std::optional<QString> passwordMessage;
    // Runs both validators; true when neither has a message.
    bool validate(const QString& email, const QString& password);
  };

  QCoro::Task<> _checkIfLoggedIn();
  void _forward();
  QCoro::Task<> _login();
  // A sign-in that could not be written in full must not forward the next start: every part
  // of it is removed again.
  QCoro::Task<> _forgetSignIn();

  Form _formKey;
  QString _emailController;
  QString _passwordController;
  bool _isSubmitting = false;
  bool _isRedirecting = false;
  std::optional<QString> _loginError;
  std::unique_ptr<TimerHandle> redirectTimer_;
};

}  // namespace orv
