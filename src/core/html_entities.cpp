#include "core/html_entities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace orv {

namespace {

struct NamedReference {
  const char* name;
  char32_t first;
  char32_t second;
};

constexpr NamedReference kNamed[] = {
#include "core/html_entities_table.inc"
};

// The longest name in the table ("CounterClockwiseContourIntegral") bounds the scan, so a
// long run of letters after "&" is not searched for.
constexpr qsizetype kLongestName = [] {
  qsizetype longest = 0;
  for (const NamedReference& ref : kNamed)
    longest = std::max<qsizetype>(longest, std::char_traits<char>::length(ref.name));
  return longest;
}();

constexpr char32_t kReplacement = 0xFFFD;

// Numeric references into the C1 range name windows-1252 characters in practice; the HTML
// standard maps them so. 0 marks the five code points that windows-1252 leaves undefined.
constexpr std::array<char32_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool isAsciiAlnum(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

int digitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (base == 16 && u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (base == 16 && u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

void appendCodePoint(QString& out, char32_t cp) {
  if (QChar::requiresSurrogates(cp)) {
    out.append(QChar(QChar::highSurrogate(cp)));
    out.append(QChar(QChar::lowSurrogate(cp)));
  } else {
    out.append(QChar(char16_t(cp)));
  }
}

char32_t numericTarget(quint64 value) {
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
  if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0)
    return kWindows1252[value - 0x80];
  return char32_t(value);
}

// Reads "#NNN;" or "#xHH;" at text[pos] (just after "&"). Gives the length consumed, or 0
// when the text there is not a complete numeric reference.
qsizetype readNumeric(const QString& text, qsizetype pos, char32_t& cp) {
  qsizetype i = pos + 1;
  int base = 10;
  if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    ++i;
  }
  const qsizetype digitsStart = i;
  quint64 value = 0;
  for (int d; i < text.size() && (d = digitValue(text[i], base)) >= 0; ++i) {
    // Saturate: any value past the Unicode range becomes U+FFFD anyway.
    value = std::min<quint64>(value * base + d, 0x110000);
  }
  if (i == digitsStart || i >= text.size() || text[i] != u';') return 0;
  cp = numericTarget(value);
  return i + 1 - pos;
}

const NamedReference* findNamed(QStringView name) {
  const auto less = [](const NamedReference& ref, QStringView key) {
    return key.compare(QLatin1String(ref.name)) > 0;
  };
  const auto* it = std::lower_bound(std::begin(kNamed), std::end(kNamed), name, less);
  if (it != std::end(kNamed) && name.compare(QLatin1String(it->name)) == 0) return it;
  return nullptr;
}

}  // namespace

QString decodeHtmlEntities(const QString& text) {
  qsizetype amp = text.indexOf(u'&');
  if (amp < 0) return text;

  QString out;
  out.reserve(text.size());
  qsizetype copied = 0;
  for (; amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
    const qsizetype start = amp + 1;
    if (start >= text.size()) break;
    if (text[start] == u'#') {
      char32_t cp = 0;
      if (const qsizetype used = readNumeric(text, start, cp)) {
        out.append(QStringView(text).mid(copied, amp - copied));
        appendCodePoint(out, cp);
        copied = start + used;
        amp = copied - 1;
      }
      continue;
    }
    qsizetype end = start;
    while (end < text.size() && end - start <= kLongestName && isAsciiAlnum(text[end])) ++end;
    if (end == start || end >= text.size() || text[end] != u';') continue;
    if (const NamedReference* ref = findNamed(QStringView(text).mid(start, end - start))) {
      out.append(QStringView(text).mid(copied, amp - copied));
      appendCodePoint(out, ref->first);
      if (ref->second != 0) appendCodePoint(out, ref->second);
      copied = end + 1;
      amp = end;
    }
  }
  out.append(QStringView(text).mid(copied));
  return out;
}

}  // namespace orv
