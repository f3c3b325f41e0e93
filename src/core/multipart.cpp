/*
 * Builds multipart/form-data bodies byte for byte. build draws a random boundary, redraws while
 * any escaped name or UTF-8 value contains it, and then hands the fields to encode. encode writes
 * one part per field, in order, with CR LF line ends and a closing delimiter. The same boundary
 * must also go into the content-type header from contentType.
 */
#include "core/multipart.h"

#include <QRandomGenerator>

namespace orv::multipart {
namespace {

constexpr char kBoundarySigns[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
constexpr int kBoundaryLength = 48;
constexpr char kCrLf[] = "\r\n";

}  // namespace

QByteArray randomBoundary() {
  static_assert(kBoundaryLength <= kMaxBoundaryLength);
  // sizeof counts the terminating NUL, hence the minus one: 65 signs, and each position gets one
  // drawn uniformly by bounded.
  constexpr int signCount = int(sizeof kBoundarySigns) - 1;
  QByteArray boundary(kBoundaryLength, Qt::Uninitialized);
  auto* random = QRandomGenerator::system();
  for (char& c : boundary) c = kBoundarySigns[random->bounded(signCount)];
  return boundary;
}

QByteArray escapeName(const QString& name) {
  QString escaped = name;
  // The CR LF pair is replaced first, so "a\r\nb" gives "a%0D%0Ab" and not two escapes; lone CR
  // and lone LF then get the same escape.
  escaped.replace(QStringLiteral("\r\n"), QStringLiteral("%0D%0A"))
      .replace(QLatin1Char('\r'), QStringLiteral("%0D%0A"))
      .replace(QLatin1Char('\n'), QStringLiteral("%0D%0A"))
      .replace(QLatin1Char('"'), QStringLiteral("%22"));
  return escaped.toUtf8();
}

bool needsPartHeaders(const QString& value) {
  if (value.isEmpty()) return true;
  for (QChar c : value) {
    // Any UTF-16 unit above 0x7F counts, surrogate halves included, so "café" gets the extra
    // headers while "cafe" does not.
    if (c.unicode() > 0x7F) return true;
  }
  return false;
}

QByteArray contentType(const QByteArray& boundary) {
  return QByteArrayLiteral("multipart/form-data; boundary=") + boundary;
}

QByteArray encode(const FormFields& fields, const QByteArray& boundary) {
  QByteArray body;
  for (const FormField& field : fields) {
    body += "--" + boundary + kCrLf;
    // Each part is the delimiter line, the disposition, the optional type and encoding lines, a
    // blank line, then the value followed by CR LF.
    body += "content-disposition: form-data; name=\"" + escapeName(field.name) + "\"" + kCrLf;
    if (needsPartHeaders(field.value)) {
      body += QByteArrayLiteral("content-type: text/plain; charset=utf-8") + kCrLf;
      body += QByteArrayLiteral("content-transfer-encoding: binary") + kCrLf;
    }
    body += kCrLf;
    body += field.value.toUtf8() + kCrLf;
  }
  body += "--" + boundary + "--" + kCrLf;
  return body;
}

Form build(const FormFields& fields) {
  for (;;) {
    Form form{randomBoundary(), {}};
    // A value that happens to hold the boundary would split its own part; draw again. With 48
    // random signs this practically never loops.
    bool clash = false;
    for (const FormField& field : fields) {
      // The check uses the same bytes that encode writes (UTF-8 value, escaped name), so a
      // boundary found in either forces a fresh draw.
      if (field.value.toUtf8().contains(form.boundary) ||
          escapeName(field.name).contains(form.boundary)) {
        clash = true;
        break;
      }
    }
    if (clash) continue;
    form.body = encode(fields, form.boundary);
    return form;
  }
}

}  // namespace orv::multipart
