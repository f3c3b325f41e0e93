/*
 * Builds signed form fields, sends them as a multipart POST through a network manager of its own
 * with a deadline, and turns each outcome into a JSON reply record. Connection problems, non-200
 * statuses and bodies that are not UTF-8 or not a JSON object all become records through
 * errorRecord instead of failing the task. getServerList then checks the record's shape and
 * separates "no servers" (an empty object) from a malformed list (a failure).
 */
#include "core/api_service.h"

#include <qcoro/qcoronetworkreply.h>

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <memory>

#include "core/tls_trust.h"

namespace orv {
namespace {

// Builds the error record with "result" set to "error"; connectionFailed and the status branch of
// post build on it.
Json errorRecord(const QString& message) {
  Json record = Json::object();
  record["result"] = "error";
  record["message"] = message.toStdString();
  return record;
}

Json connectionFailed(const QString& description) {
  // Callers print and show the message; a multi-line platform text would break both.
  return errorRecord(QStringLiteral("Connection failed: ") + description.simplified());
}

// Qt reports HTTP error statuses as reply errors too, yet such a reply arrived whole: those are
// "Server error" replies, unlike failures of the connection itself.
bool isStatusError(QNetworkReply::NetworkError error) {
  // Compares by numeric value: the content range covers the errors Qt derives from client-side
  // HTTP statuses and the server range those from server-side ones. ContentReSendError lies inside
  // the content range but is excluded, because it concerns a failed resend rather than a status
  // sent by the server.
  const int code = int(error);
  return (code >= QNetworkReply::ContentAccessDenied &&
          code <= QNetworkReply::UnknownContentError &&
          error != QNetworkReply::ContentReSendError) ||
         (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

// Serves as the unique_ptr deleter for the per-request manager, so leaving post schedules the
// deletion instead of deleting at once.
struct DeleteLater {
  // The reply is still inside its finished() signal when the coroutine resumes.
  void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

ApiService::ApiService(const DeploymentSettings& settings, Clock& clock)
    : settings_(settings), clock_(clock), caCertificates_(trustedCertificates(settings)) {}

// The text is hashed as UTF-8 bytes; toHex yields only ASCII, so fromLatin1 loses nothing.
QString ApiService::signature(const QString& email) const {
  const QString text = email + QLatin1Char('*') + settings_.signingSecret + QLatin1Char('-') +
                       settings_.accessKey + QLatin1Char('-') + settings_.resellerId +
                       QLatin1Char('-');
  return QString::fromLatin1(
      QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

FormFields ApiService::signedFields(const QString& action, const QString& email,
                                    const QString& password, FieldOrder order) const {
  const FormField reseller{QStringLiteral("r"), settings_.resellerId};
  const FormField format{QStringLiteral("format"), QStringLiteral("JSON")};
  FormFields fields{{QStringLiteral("action"), action},
                    {QStringLiteral("e"), email},
                    {QStringLiteral("p"), password}};
  if (order == FieldOrder::FormatFirst) {
    fields << format << reseller;
  } else {
    fields << reseller << format;
  }
  // The signature depends only on the e-mail and the settings, not on the action or the password.
  fields << FormField{QStringLiteral("sc"), signature(email)}
         << FormField{QStringLiteral("a"), settings_.accessKey};
  return fields;
}

QCoro::Task<Json> ApiService::post(FormFields fields) const {
  // The boundary named in content-type must match the one in the body, so both come from the same
  // built form.
  const multipart::Form form = multipart::build(fields);

  QNetworkRequest request(settings_.apiEndpoint());
  // Raw headers keep the names in lower case; Qt adds only what it needs besides.
  request.setRawHeader("content-type", multipart::contentType(form.boundary));
  request.setRawHeader("content-length", QByteArray::number(form.body.size()));
  // Redirects are followed unless they go from https to http, and at most kMaxRedirects times; the
  // trust list is applied to the request as well.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  applyTrust(request, caCertificates_);

  // A manager of its own per request: nothing, not even a kept-alive connection, is shared.
  std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
  QNetworkReply* reply = manager->post(request, form.body);

  // timedOut lives in the coroutine frame, which persists across the suspension, so the callback's
  // reference to it stays valid while the reply is pending.
  bool timedOut = false;
  auto deadline = clock_.schedule(kTimeoutMs, false, [reply, &timedOut] {
    timedOut = true;
    // abort() finishes the reply with an error, which resumes the co_await below; the flag tells
    // this case apart from other errors.
    reply->abort();
  });
  // Suspends until the reply emits finished.
  co_await reply;
  // Releases the deadline as soon as the reply has finished, before the reply and the flag it
  // refers to go away.
  deadline.reset();

  // Checked first because the aborted reply carries a cancel error whose platform text would hide
  // the cause. With kTimeoutMs 30000 the message says "after 30 seconds".
  if (timedOut) {
    co_return connectionFailed(
        QStringLiteral("the request timed out after %1 seconds without a complete reply")
            .arg(kTimeoutMs / 1000));
  }
  // Reads the body only while the reply device is still open, for example not after an abort.
  const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();

  // An error counts as a connection failure unless the reply has an HTTP status and the error is
  // one Qt derives from a status. For example, a 404 reply passes here and becomes "Server error:
  // 404" below.
  if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error))) {
    co_return connectionFailed(reply->errorString());
  }
  // Reached when there is no error yet no status attribute, so the reply cannot be classed.
  if (!status.isValid()) co_return connectionFailed(QStringLiteral("the reply has no HTTP status"));

  // Stateless, so a sequence cut off at the end counts as malformed too.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoding comes before the status check, so a non-200 reply whose body is not UTF-8 is reported
  // as invalid UTF-8, not as a server error.
  const QString text = decoder.decode(body);
  if (decoder.hasError())
    co_return connectionFailed(QStringLiteral("the reply is not valid UTF-8"));

  // Any status but 200 becomes "Server error: <code>", including other 2xx codes and a 3xx that
  // was not followed, for example "Server error: 500".
  if (status.toInt() != 200) {
    co_return errorRecord(QStringLiteral("Server error: ") + QString::number(status.toInt()));
  }
  // parseJson's failure text in error() is appended to the message.
  const Result<Json> parsed = parseJson(text);
  if (!parsed)
    co_return connectionFailed(QStringLiteral("the reply is not JSON: ") + parsed.error());
  // Only an object passes, since callers look up members such as "result"; for an array or a
  // scalar, the message names the JSON type, for example "array".
  if (!parsed->is_object()) {
    co_return connectionFailed(QStringLiteral("the reply is JSON of type %1, not an object")
                                   .arg(QLatin1String(parsed->type_name())));
  }
  co_return parsed.value();
}

// A failed post arrives as an error record whose "result" is not "success", so it yields the empty
// object rather than a failure.
QCoro::Task<Result<ServerMap>> ApiService::getServerList(FormFields fields) const {
  const Json reply = co_await post(std::move(fields));
  // The empty object returned in every case treated as "no servers".
  const ServerMap none = Json::object();

  const auto result = reply.find("result");
  if (result == reply.end() || *result != "success") co_return none;
  const auto data = reply.find("data");
  // A missing or null "data" means no servers, while a "data" that is not an object fails below.
  if (data == reply.end() || data->is_null()) co_return none;
  if (!data->is_object()) {
    co_return Result<ServerMap>::failure(
        QStringLiteral("the server list reply's \"data\" is not an object"));
  }
  const auto servers = data->find("Servers");
  // A missing or non-object "Servers" also gives the empty map, not a failure.
  if (servers == data->end() || !servers->is_object()) co_return none;
  // Every country must map to an array of objects; a single bad country fails the whole list, and
  // its name appears in the message.
  for (const auto& [country, list] : servers->items()) {
    const bool records =
        list.is_array() && std::all_of(list.begin(), list.end(),
                                       [](const Json& server) { return server.is_object(); });
    if (!records) {
      co_return Result<ServerMap>::failure(
          QStringLiteral("the servers of \"%1\" are not a list of server records")
              .arg(QString::fromStdString(country)));
    }
  }
  // Returns the "Servers" object itself, keeping the countries in reply order.
  co_return *servers;
}

}  // namespace orv
