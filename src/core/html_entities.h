#pragma once

// Service names from the billing server arrive HTML-escaped ("R&amp;D"); the screens show
// them decoded.

#include <QString>

namespace orv {

// Decodes character references in one pass:
// - named references of the HTML standard, only when written with their closing ";"
//   ("&amp;", "&NotEqualTilde;"). The legacy forms without ";" ("&amp", "&copy") stay as
//   written: the server always escapes with ";", and a bare "&copy" in a name such as
//   "Bits&copy-cat" is far likelier to be plain text than an intended "©";
// - decimal "&#NNN;" and hexadecimal "&#xHH;"/"&#XHH;" references, also only with ";".
//   0, surrogates and values above U+10FFFF become U+FFFD, and 0x80-0x9F are read as
//   windows-1252, as browsers do ("&#150;" is "–");
// - anything else, including unknown names and references without ";", stays as written.
// The result is not decoded again: "&amp;lt;" gives "&lt;".
QString decodeHtmlEntities(const QString& text);

}  // namespace orv
