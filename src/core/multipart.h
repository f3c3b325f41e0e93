#pragma once

// The multipart/form-data body of a billing request. Pure functions, so the exact bytes on the
// wire can be checked without a network.

#include <QByteArray>
#include <QList>
#include <QString>

namespace orv {

struct FormField {
  QString name;
  QString value;
};
using FormFields = QList<FormField>;

namespace multipart {

// The longest boundary RFC 2046 allows.
constexpr int kMaxBoundaryLength = 70;

// A fresh random boundary of letters, digits, '-', '_' and '.': signs that are legal both in a
// multipart boundary and in an unquoted content-type parameter, so no parser needs quotes.
QByteArray randomBoundary();

// The name as it goes between the double quotes of content-disposition: every line break
// becomes %0D%0A and a double quote %22, so a name can never end the header early.
QByteArray escapeName(const QString& name);

// Whether a value needs its own content-type lines: empty values and anything beyond ASCII.
bool needsPartHeaders(const QString& value);

// "multipart/form-data; boundary=<boundary>"
QByteArray contentType(const QByteArray& boundary);

// The body for the fields in order, with CR LF line ends and the closing delimiter.
QByteArray encode(const FormFields& fields, const QByteArray& boundary);

struct Form {
  QByteArray boundary;
  QByteArray body;
};
// Encodes the fields with a random boundary that occurs nowhere in the values.
Form build(const FormFields& fields);

}  // namespace multipart
}  // namespace orv
