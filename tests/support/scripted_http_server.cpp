/*
 * Implements the scripted server: accept numbers each new socket, and readFrom keeps each socket's
 * unparsed bytes in a dynamic property between readyRead signals. It cuts as many complete
 * requests as have arrived with takeRequest, records each, picks its reply from the handler, else
 * the next queued reply, else the fallback, and hands it to answer. answer writes one HTTP/1.1
 * response per reply kind and closes the connection after it unless keep-alive is on.
 */
#include "support/scripted_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace orv::test {
namespace {

// Any status not listed still gets a well-formed status line, with the generic word as its phrase.
const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Parses one complete request off the front of buffer; nullopt while it is incomplete.
std::optional<RecordedRequest> takeRequest(QByteArray& buffer) {
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  // Nothing is parsed until the blank line that ends the head has arrived.
  if (headEnd < 0) return std::nullopt;
  RecordedRequest request;
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  request.method = requestLine.value(0);
  request.path = requestLine.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // The head is split on LF only, so each header line still carries its CR.
    const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
  }
  // A missing or non-numeric content-length reads as 0, so such a request is taken as a head with
  // no body.
  const qsizetype length = request.header("content-length").toLongLong();
  const qsizetype total = headEnd + 4 + length;
  // With the head ending at 100 and a content-length of 20, total is 124; until 124 bytes are
  // buffered, nothing is taken and the buffer stays untouched.
  if (buffer.size() < total) return std::nullopt;
  request.raw = buffer.left(total);
  request.body = buffer.mid(headEnd + 4, length);
  // Only this request's bytes are removed, so a pipelined request that follows stays in the buffer
  // for the next loop pass.
  buffer.remove(0, total);
  return request;
}

}  // namespace

ScriptedReply ScriptedReply::respond(int status, QByteArray body, QByteArray contentType) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = std::move(contentType);
  return reply;
}

ScriptedReply ScriptedReply::hang() {
  ScriptedReply reply;
  reply.kind = Kind::Hang;
  return reply;
}

ScriptedReply ScriptedReply::drop() {
  ScriptedReply reply;
  reply.kind = Kind::Drop;
  return reply;
}

ScriptedReply ScriptedReply::truncate(QByteArray body) {
  ScriptedReply reply;
  reply.kind = Kind::Truncate;
  reply.body = std::move(body);
  return reply;
}

ScriptedReply ScriptedReply::redirect(QByteArray location, int status) {
  ScriptedReply reply;
  // contentType keeps its "application/json" default, so answer still sends a content-type header
  // alongside the empty body.
  reply.kind = Kind::Redirect;
  reply.status = status;
  reply.location = std::move(location);
  return reply;
}

QList<QByteArray> RecordedRequest::headerValues(const QByteArray& name) const {
  QList<QByteArray> values;
  for (const auto& [key, value] : headers) {
    // Every matching header is kept, in the order sent, so repeated headers can all be checked.
    if (key.compare(name, Qt::CaseInsensitive) == 0) values.append(value);
  }
  return values;
}

QByteArray RecordedRequest::header(const QByteArray& name) const {
  // value(0) yields an empty array when the header is absent.
  return headerValues(name).value(0);
}

ScriptedHttpServer::ScriptedHttpServer(bool keepAlive) : keepAlive_(keepAlive) {
  connect(&server_, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
  // Port 0 lets the system choose a free port; port() reads back the one chosen.
  server_.listen(QHostAddress::LocalHost, 0);
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // Open connections are children of this object and close with it, ending any client wait.
  server_.close();
}

QUrl ScriptedHttpServer::baseUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void ScriptedHttpServer::accept() {
  // Drains every pending connection, since one newConnection signal can stand for several.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    // Pre-increment, so the first connection is numbered 1 and connectionCount() equals the last
    // number given.
    socket->setProperty("connection", ++connections_);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    readFrom(socket);
  }
}

void ScriptedHttpServer::readFrom(QTcpSocket* socket) {
  // Bytes left over from an earlier readyRead come first, so a request split across packets is
  // reassembled.
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  while (auto request = takeRequest(buffer)) {
    request->connection = socket->property("connection").toInt();
    requests_.append(*request);
    ScriptedReply reply = handler_           ? handler_(*request)
                          : queue_.isEmpty() ? fallback_
                                             : queue_.takeFirst();
    answer(socket, reply);
    // Once a reply has closed or aborted the connection, no further requests are taken from it and
    // its leftover bytes are not kept.
    if (socket->state() != QAbstractSocket::ConnectedState) return;
  }
  // Stores the unparsed tail for the next readyRead on this socket.
  socket->setProperty("buffer", buffer);
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const ScriptedReply& reply) {
  using Kind = ScriptedReply::Kind;
  switch (reply.kind) {
    case Kind::Hang:
      // Writes nothing; the connection stays open until the client or the server's destruction
      // closes it.
      return;
    case Kind::Drop:
      socket->abort();
      return;
    case Kind::Respond:
    case Kind::Truncate:
    case Kind::Redirect: {
      const bool truncated = reply.kind == Kind::Truncate;
      // Announces 100 bytes more than it sends: a 10-byte body goes out with content-length 110
      // and the connection then closes, so the client sees the body end early.
      const qsizetype announced = reply.body.size() + (truncated ? 100 : 0);
      QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                       reasonPhrase(reply.status) + "\r\n";
      if (reply.kind == Kind::Redirect) out += "location: " + reply.location + "\r\n";
      if (!reply.contentType.isEmpty()) out += "content-type: " + reply.contentType + "\r\n";
      out += "content-length: " + QByteArray::number(announced) + "\r\n";
      // A truncated reply always closes, since on a kept-alive connection the client would
      // otherwise just wait for the missing bytes.
      if (!keepAlive_ || truncated) out += "connection: close\r\n";
      out += "\r\n" + reply.body;
      socket->write(out);
      if (!keepAlive_ || truncated) socket->disconnectFromHost();
      return;
    }
  }
}

}  // namespace orv::test
