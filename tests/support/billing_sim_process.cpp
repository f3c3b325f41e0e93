/*
 * Runs the billing-sim binary as a child process, learns its URL from a LISTENING line on standard
 * output, and sends JSON requests to its control API. control and lastRequest build on base, so
 * start must have succeeded first. The destructor kills a process that is still running.
 */
#include "support/billing_sim_process.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace orv::test {

namespace {
constexpr int kWaitMs = 20000;  // bounds a broken run only
}

BillingSimProcess::~BillingSimProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

bool BillingSimProcess::start(QStringList args) {
  // Port 0 asks for any free port, and the real one arrives in the LISTENING line.
  if (!args.contains(QStringLiteral("--port"))) args << QStringLiteral("--port") << QStringLiteral("0");
  process_.start(binary_, args);
  if (!process_.waitForStarted(5000)) return false;
  const bool ended = QTest::qWaitFor(
      [&] {
        while (process_.canReadLine()) {
          const QByteArray line = process_.readLine();
          if (line.startsWith("LISTENING ")) {
            // mid(10) skips the ten characters of "LISTENING ", and the trimmed rest is the base
            // URL.
            base = QUrl(QString::fromUtf8(line.mid(10).trimmed()));
            return true;
          }
        }
        // An exited process also ends the wait, without a URL, so start returns false early.
        return process_.state() == QProcess::NotRunning;
      },
      kWaitMs);
  return ended && base.isValid();
}

Json BillingSimProcess::control(const QByteArray& method, const QString& path, const Json& body) {
  QNetworkAccessManager manager;
  QUrl url = base;
  url.setPath(path);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = manager.sendCustomRequest(
      request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
  // A reply still open after kWaitMs is aborted, and whatever it read is parsed.
  if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kWaitMs)) reply->abort();
  // Parsing with exceptions off turns empty or bad text into a discarded value instead of
  // throwing.
  const Json parsed = Json::parse(reply->readAll().toStdString(), nullptr, false);
  delete reply;
  return parsed;
}

Json BillingSimProcess::lastRequest() {
  const Json all = control("GET", QStringLiteral("/__control/requests"));
  // Anything but a non-empty array gives a null Json.
  return all.is_array() && !all.empty() ? all.back() : Json();
}

QString billingSimDataFile() {
  return QStringLiteral(ORV_SOURCE_DIR "/tools/billing-sim/demo-data.json");
}

Json billingSimData() {
  QFile file(billingSimDataFile());
  if (!file.open(QIODevice::ReadOnly)) return Json();
  return Json::parse(file.readAll().toStdString(), nullptr, false);
}

}  // namespace orv::test
