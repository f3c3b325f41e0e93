#pragma once

// A signed-in test application whose billing server is a scripted local one, for the account
// and services screens: the replies to "getservices", the form fields each request carried,
// and the console lines the screens printed.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QtTest>

#include "app/navigator.h"
#include "core/json.h"
#include "core/preference_store.h"
#include "screens/placeholder_screen.h"
#include "support/scripted_http_server.h"
#include "support/test_app.h"

namespace orv::test {

// Bounds a broken test only; a working one never waits this long.
inline constexpr int kNetworkWaitMs = 15000;

// Every console line printed while it lives, and each still goes to the previous handler.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    instance() = this;
    previous_ = qInstallMessageHandler(&ConsoleCapture::handle);
  }
  ~ConsoleCapture() {
    qInstallMessageHandler(previous_);
    instance() = nullptr;
  }
  QStringList lines() const { return lines_; }
  QStringList linesStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& line : lines_)
      if (line.startsWith(prefix)) out << line;
    return out;
  }

 private:
  static ConsoleCapture*& instance() {
    static ConsoleCapture* current = nullptr;
    return current;
  }
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (ConsoleCapture* c = instance()) {
      c->lines_ << text;
      if (c->previous_) c->previous_(type, context, text);
    }
  }
  QtMessageHandler previous_ = nullptr;
  QStringList lines_;
};

// The form fields of a recorded multipart request, names and values in the order sent.
inline QList<QPair<QString, QString>> formFieldsOf(const RecordedRequest& request) {
  QList<QPair<QString, QString>> fields;
  const QByteArray type = request.header("content-type");
  const QByteArray prefix = "multipart/form-data; boundary=";
  if (!type.startsWith(prefix)) return fields;
  const QByteArray delimiter = "--" + type.mid(prefix.size());
  // Re-split on the delimiter: values may hold line breaks of their own.
  QByteArray body = request.body;
  qsizetype at = body.indexOf(delimiter);
  static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
  while (at >= 0) {
    const qsizetype start = at + delimiter.size();
    if (body.mid(start, 2) == "--") break;
    const qsizetype next = body.indexOf(delimiter, start);
    if (next < 0) break;
    const QByteArray part = body.mid(start + 2, next - start - 4);  // drop CR LF around it
    const qsizetype split = part.indexOf("\r\n\r\n");
    const QString headers = QString::fromUtf8(part.left(split));
    const QString value = QString::fromUtf8(part.mid(split + 4));
    fields << qMakePair(nameRe.match(headers).captured(1), value);
    at = next;
  }
  return fields;
}

inline QStringList fieldNames(const QList<QPair<QString, QString>>& fields) {
  QStringList names;
  for (const auto& f : fields) names << f.first;
  return names;
}

inline QString fieldValue(const QList<QPair<QString, QString>>& fields, const QString& name) {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return QStringLiteral("<absent>");
}

// "{"result":"success","data":<services>}" as the server sends it.
inline QByteArray servicesReply(const Json& services) {
  Json reply = Json::object();
  reply["result"] = "success";
  reply["data"] = services;
  return QByteArray::fromStdString(reply.dump());
}

inline Json service(Json pid, const char* name, const char* status, const char* due,
                    const char* cycle = "Monthly") {
  Json s = Json::object();
  s["pid"] = std::move(pid);
  s["name"] = name;
  s["status"] = status;
  s["billingcycle"] = cycle;
  s["nextduedate"] = due;
  return s;
}

struct ServicesFixture {
  static inline const QString kEmail = QStringLiteral("demo@orvalis.test");
  static inline const QString kPassword = QStringLiteral("Pass-w0rd!");

  ConsoleCapture console;
  TestApp app;
  ScriptedHttpServer server;

  // signIn: store an account as the sign-in screen does.
  explicit ServicesFixture(bool signIn = true, const QString& userId = QStringLiteral("1042")) {
    app.deployment.billingBaseAddress = server.baseUrl();
    if (signIn) QCoro::waitFor(app.prefs.writeSignIn(kEmail, kPassword, userId));
    // The dashboard loads its own data over the network; these tests look at the stack only.
    app.navigator.registerRoute(QStringLiteral("/dashboard"), [this] {
      return ScreenState::create<PlaceholderScreenState>(app.ctx, QStringLiteral("/dashboard"));
    });
  }

  void storeSelection(const Json& record) {
    QCoro::waitFor(app.prefs.writeText(prefkeys::kSelectedService, toJsonText(record)));
  }
  void replyWith(const Json& services) {
    server.enqueue(ScriptedReply::respond(200, servicesReply(services)));
  }
  QStringList responseLines() const {
    return console.linesStartingWith(QStringLiteral("User services response: "));
  }
  // Requests held back with ScriptedReply::hang() end at the client's time limit, so no load
  // stays suspended (and its screen alive) past the test. Then waits for n loads in all.
  bool timeOutHungRequests(int n) {
    app.clock().advance(ApiService::kTimeoutMs);
    return waitForLoads(n);
  }
  // Waits until n loads of the account screen have printed their reply: what follows the line
  // in a load runs without waiting.
  bool waitForLoads(int n) {
    return QTest::qWaitFor([&] { return responseLines().size() >= n; }, kNetworkWaitMs);
  }
};

}  // namespace orv::test
