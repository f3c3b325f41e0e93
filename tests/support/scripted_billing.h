#pragma once

// A billing server for screen tests: answers each action from a table (a 500 for actions it
// has no reply for), remembers every request, and can act while a request is under way.

#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <functional>

#include "support/scripted_http_server.h"
#include "support/test_app.h"

namespace orv::test {

// The form fields of one recorded request, by name.
inline QMap<QString, QString> formFieldsOf(const RecordedRequest& request) {
  static const QRegularExpression field(QStringLiteral("name=\"([^\"]+)\"\r\n\r\n([^\r]*)\r\n"));
  QMap<QString, QString> out;
  auto it = field.globalMatch(QString::fromUtf8(request.body));
  while (it.hasNext()) {
    const auto m = it.next();
    out.insert(m.captured(1), m.captured(2));
  }
  return out;
}

struct ScriptedBilling {
  ScriptedHttpServer server;
  QMap<QString, QByteArray> replies;  // action -> reply body
  // Runs when the request for an action arrives, before its reply leaves.
  std::function<void(const QString& action)> onRequest;

  explicit ScriptedBilling(TestApp& app) {
    app.deployment.billingBaseAddress = server.baseUrl();
    server.setHandler([this](const RecordedRequest& r) {
      const QString action = formFieldsOf(r).value(QStringLiteral("action"));
      if (onRequest) onRequest(action);
      if (!replies.contains(action)) return ScriptedReply::respond(500, "oops", "text/plain");
      return ScriptedReply::respond(200, replies.value(action));
    });
  }
  void setServers(const QByteArray& serversJson) {
    replies[QStringLiteral("getserversbygroup")] =
        R"({"result":"success","data":{"Servers":)" + serversJson + "}}";
  }
  QStringList actions() const {
    QStringList out;
    for (const auto& r : server.requests()) out << formFieldsOf(r).value(QStringLiteral("action"));
    return out;
  }
  QMap<QString, QString> fields(int i) const { return formFieldsOf(server.requests().at(i)); }
};

}  // namespace orv::test
