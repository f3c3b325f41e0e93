#pragma once

// A plain-HTTP server on 127.0.0.1 for API client tests: it records every request byte for
// byte and answers with scripted replies, including the misbehaviours a real server can show.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <optional>

class QTcpSocket;

namespace orv::test {

struct ScriptedReply {
  enum class Kind {
    Respond,   // status, headers and body
    Hang,      // read the request, never answer, keep the connection open
    Drop,      // read the request, close the connection without a byte of reply
    Truncate,  // announce the body's length plus more, send the body, then close
    Redirect,  // status (307 unless set) with a location header
  };
  Kind kind = Kind::Respond;
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  QByteArray location;

  static ScriptedReply respond(int status, QByteArray body,
                               QByteArray contentType = "application/json");
  static ScriptedReply hang();
  static ScriptedReply drop();
  static ScriptedReply truncate(QByteArray body);
  static ScriptedReply redirect(QByteArray location, int status = 307);
};

struct RecordedRequest {
  QByteArray raw;  // request line, header lines and body exactly as received
  QByteArray method;
  QByteArray path;
  QList<QPair<QByteArray, QByteArray>> headers;  // names as sent, in order
  QByteArray body;
  int connection = 0;  // which accepted connection carried it, counting from 1

  // Every value of the header, matched without regard to case.
  QList<QByteArray> headerValues(const QByteArray& name) const;
  QByteArray header(const QByteArray& name) const;
};

class ScriptedHttpServer : public QObject {
  Q_OBJECT
 public:
  // Listens on a free port of 127.0.0.1. With keepAlive, connections stay open between
  // replies, so a client that reused one would show up in connectionCount().
  explicit ScriptedHttpServer(bool keepAlive = false);
  ~ScriptedHttpServer() override;

  bool isListening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }
  QUrl baseUrl() const;

  // Replies are used in order; once they run out the fallback answers (a 200 with "{}" unless
  // set). A handler, when set, answers every request instead.
  void enqueue(ScriptedReply reply) { queue_.append(std::move(reply)); }
  void setFallback(ScriptedReply reply) { fallback_ = std::move(reply); }
  void setHandler(std::function<ScriptedReply(const RecordedRequest&)> handler) {
    handler_ = std::move(handler);
  }

  const QList<RecordedRequest>& requests() const { return requests_; }
  int connectionCount() const { return connections_; }

 private:
  void accept();
  void readFrom(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const ScriptedReply& reply);

  QTcpServer server_;
  bool keepAlive_;
  QList<ScriptedReply> queue_;
  ScriptedReply fallback_ = ScriptedReply::respond(200, "{}");
  std::function<ScriptedReply(const RecordedRequest&)> handler_;
  QList<RecordedRequest> requests_;
  int connections_ = 0;
};

}  // namespace orv::test
