/*
 * Checks a multipart/form-data request body and splits it into fields, refusing anything outside a
 * narrow form-post shape. parseMultipartFormData gets the boundary from the content-type through
 * boundaryOf, then walks the body one part at a time. readPartHeaders reads one header block and
 * hands each allowed header to its checker; those checkers all share parseHeaderValue. A part's
 * value runs up to the next CR LF plus delimiter. The first problem stops the walk and leaves its
 * message in result.error. ok is set only once the closing delimiter is reached, and fields come
 * back in body order with repeated names kept.
 */
#include "multipart.h"

#include <optional>

#include "text_util.h"

namespace orv::sim {
namespace {

// Letters, digits and the punctuation HTTP allows in tokens: header names, parameter names and
// unquoted parameter values.
bool isTokenChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Space is in this set, but boundaryOf still refuses a boundary that ends in one.
bool isBoundaryChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

// Strips only spaces and tabs, the optional whitespace HTTP allows around header values.
std::string_view trimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// quoted records whether the value was written in double quotes; checkDisposition requires that
// for the field name.
struct Param {
  std::string name;  // lower-cased
  std::string value;
  bool quoted = false;
};

// Reads `token *( OWS ";" OWS token "=" ( token / quoted-string ) )`. Quoted strings end at the
// next double quote: form-data names escape quotes as %22 rather than with backslashes.
bool parseHeaderValue(std::string_view text, std::string& head, std::vector<Param>& params,
                      std::string& error) {
  // For example, `text/plain ; charset=UTF-8` gives head "text/plain". The loop then skips the
  // space, reads ';', and reads charset with the unquoted value "UTF-8".
  text = trimOws(text);
  size_t i = 0;
  while (i < text.size() && text[i] != ';' && text[i] != ' ' && text[i] != '\t') ++i;
  head = asciiLower(text.substr(0, i));
  if (head.empty()) {
    error = "empty header value";
    return false;
  }
  // Each pass reads one `; name=value`. The only way out with success is reaching the end of the
  // text right after the head or after a complete parameter.
  while (true) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) return true;
    if (text[i] != ';') {
      error = "expected ';' in header value";
      return false;
    }
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t nameStart = i;
    while (i < text.size() && isTokenChar(text[i])) ++i;
    // The name must be followed at once by '=', so `name ="a"` is refused.
    if (i == nameStart || i == text.size() || text[i] != '=') {
      error = "malformed header parameter";
      return false;
    }
    Param p;
    p.name = asciiLower(text.substr(nameStart, i - nameStart));
    ++i;
    if (i < text.size() && text[i] == '"') {
      // There are no backslash escapes. In `"a\"b"` the value ends at the quote after the
      // backslash, and the leftover `b"` then fails the ';' check.
      const size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) {
        error = "unterminated quoted parameter";
        return false;
      }
      p.value = std::string(text.substr(i + 1, close - i - 1));
      p.quoted = true;
      i = close + 1;
    } else {
      const size_t valueStart = i;
      while (i < text.size() && isTokenChar(text[i])) ++i;
      if (i == valueStart) {
        error = "empty header parameter value";
        return false;
      }
      p.value = std::string(text.substr(valueStart, i - valueStart));
    }
    // Names are compared after lower-casing, so a second `Boundary=` or `NAME=` is refused rather
    // than overriding the first.
    for (const Param& other : params) {
      if (other.name == p.name) {
        error = "repeated header parameter '" + p.name + "'";
        return false;
      }
    }
    params.push_back(std::move(p));
  }
}

std::optional<std::string> boundaryOf(std::string_view contentType, std::string& error) {
  std::string head;
  std::vector<Param> params;
  if (!parseHeaderValue(contentType, head, params, error)) {
    error = "content-type: " + error;
    return std::nullopt;
  }
  if (head != "multipart/form-data") {
    error = "content-type is not multipart/form-data";
    return std::nullopt;
  }
  for (const Param& p : params) {
    if (p.name != "boundary") continue;
    const std::string& b = p.value;
    // A boundary must be 1 to 70 characters and must not end in a space; this is the MIME rule.
    if (b.empty() || b.size() > 70 || b.back() == ' ') {
      error = "boundary must be 1 to 70 characters and not end in a space";
      return std::nullopt;
    }
    for (char c : b) {
      if (!isBoundaryChar(c)) {
        error = "boundary holds a character that is not allowed";
        return std::nullopt;
      }
    }
    return b;
  }
  error = "content-type has no boundary";
  return std::nullopt;
}

// Form-data names write CR LF and double quotes percent-encoded; nothing else is encoded.
std::string decodeFieldName(std::string_view raw) {
  // Only these exact upper-case sequences are decoded, and CR LF before the quote. "%0d%0a" or a
  // lone "%0D" stays as written.
  std::string name(raw);
  name = replaceAll(std::move(name), "%0D%0A", "\r\n");
  return replaceAll(std::move(name), "%22", "\"");
}

// Every parameter must be name, so a filename= parameter is refused and file uploads never pass.
// Because parseHeaderValue refuses repeats, field.name is set at most once.
bool checkDisposition(std::string_view value, FormField& field, std::string& error) {
  std::string head;
  std::vector<Param> params;
  if (!parseHeaderValue(value, head, params, error)) {
    error = "content-disposition: " + error;
    return false;
  }
  if (head != "form-data") {
    error = "content-disposition is not form-data";
    return false;
  }
  bool named = false;
  for (const Param& p : params) {
    if (p.name != "name") {
      error = "unexpected content-disposition parameter '" + p.name + "'";
      return false;
    }
    // An unquoted name such as `name=a` and an empty `name=""` are both refused.
    if (!p.quoted || p.value.empty()) {
      error = "field name must be a non-empty quoted string";
      return false;
    }
    field.name = decodeFieldName(p.value);
    if (!isValidUtf8(field.name)) {
      error = "field name is not valid UTF-8";
      return false;
    }
    named = true;
  }
  if (!named) {
    error = "content-disposition has no name";
    return false;
  }
  return true;
}

// Only text/plain is allowed. A charset, if present, must be utf-8 in any letter case, written
// quoted or not, since the quoted flag is not looked at here.
bool checkPartContentType(std::string_view value, std::string& error) {
  std::string head;
  std::vector<Param> params;
  if (!parseHeaderValue(value, head, params, error)) {
    error = "part content-type: " + error;
    return false;
  }
  if (head != "text/plain") {
    error = "part content-type must be text/plain";
    return false;
  }
  for (const Param& p : params) {
    if (p.name != "charset" || asciiLower(p.value) != "utf-8") {
      error = "part content-type allows only charset=utf-8";
      return false;
    }
  }
  return true;
}

// Only identity encodings are allowed. base64 and quoted-printable are refused, because the value
// is taken as the raw bytes.
bool checkTransferEncoding(std::string_view value, std::string& error) {
  const std::string v = asciiLower(trimOws(value));
  if (v == "binary" || v == "8bit" || v == "7bit") return true;
  error = "unsupported content-transfer-encoding '" + std::string(trimOws(value)) + "'";
  return false;
}

// Reads the header block of one part starting at `pos`; leaves `pos` after the empty line.
bool readPartHeaders(std::string_view body, size_t& pos, FormField& field, std::string& error) {
  // pos moves past each line before that line is checked, so on success it sits on the first byte
  // of the value.
  bool haveDisposition = false;
  while (true) {
    const size_t eol = body.find("\r\n", pos);
    if (eol == std::string_view::npos) {
      error = "part headers are not terminated by an empty line";
      return false;
    }
    const std::string_view line = body.substr(pos, eol - pos);
    pos = eol + 2;
    // An empty line ends the block. If it is the very first line, the part has no headers and
    // fails the content-disposition check below.
    if (line.empty()) break;
    // eol is the first CR LF, so a lone CR or LF can still sit inside the line. Such a byte is
    // refused rather than treated as a line end.
    if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos) {
      error = "bare CR or LF in part headers";
      return false;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      error = "malformed part header line";
      return false;
    }
    for (char c : line.substr(0, colon)) {
      if (!isTokenChar(c)) {
        error = "malformed part header name";
        return false;
      }
    }
    const std::string name = asciiLower(line.substr(0, colon));
    const std::string_view value = trimOws(line.substr(colon + 1));
    // The repeat check runs against the lower-cased names stored so far, so "Content-Type" twice,
    // in any letter case, is refused.
    for (const auto& seen : field.headers) {
      if (seen.first == name) {
        error = "repeated part header '" + name + "'";
        return false;
      }
    }
    if (name == "content-disposition") {
      if (!checkDisposition(value, field, error)) return false;
      haveDisposition = true;
    } else if (name == "content-type") {
      if (!checkPartContentType(value, error)) return false;
    } else if (name == "content-transfer-encoding") {
      if (!checkTransferEncoding(value, error)) return false;
    } else {
      error = "unexpected part header '" + name + "'";
      return false;
    }
    field.headers.emplace_back(name, std::string(value));
  }
  if (!haveDisposition) {
    error = "part without content-disposition";
    return false;
  }
  return true;
}

}  // namespace

MultipartResult parseMultipartFormData(std::string_view contentType, std::string_view body) {
  MultipartResult result;
  const auto boundary = boundaryOf(contentType, result.error);
  if (!boundary) return result;

  // For boundary "xyz", the body must open with "--xyz", and each later part ends at "\r\n--xyz".
  // The CR LF before a delimiter belongs to the delimiter, not to the value.
  const std::string delimiter = "--" + *boundary;
  const std::string innerDelimiter = "\r\n" + delimiter;
  // No preamble is allowed; the body must begin exactly with the delimiter.
  if (body.substr(0, delimiter.size()) != delimiter) {
    result.error = "body does not start with the boundary line";
    return result;
  }
  size_t pos = delimiter.size();
  if (body.substr(pos, 2) != "\r\n") {
    // A body of "--xyz--" closes without any part, and it gets its own message.
    result.error = body.substr(pos, 2) == "--" ? "body has no parts"
                                               : "first boundary line is not followed by CR LF";
    return result;
  }
  pos += 2;

  while (true) {
    FormField field;
    if (!readPartHeaders(body, pos, field, result.error)) return result;
    // A value ends at the first inner delimiter, so a value can never contain "\r\n--xyz".
    const size_t end = body.find(innerDelimiter, pos);
    if (end == std::string_view::npos) {
      result.error = "part '" + field.name + "' is not closed by a boundary line";
      return result;
    }
    // For example, "...\r\n\r\nhello\r\n--xyz" gives the value "hello".
    field.value = std::string(body.substr(pos, end - pos));
    if (!isValidUtf8(field.value)) {
      result.error = "value of field '" + field.name + "' is not valid UTF-8";
      return result;
    }
    result.fields.push_back(std::move(field));
    pos = end + innerDelimiter.size();
    const std::string_view after = body.substr(pos, 2);
    // The closing "--" may be followed by nothing or by a single CR LF; any epilogue is refused.
    if (after == "--") {
      const std::string_view rest = body.substr(pos + 2);
      if (!rest.empty() && rest != "\r\n") {
        result.error = "bytes after the closing boundary line";
        return result;
      }
      break;
    }
    if (after != "\r\n") {
      result.error = "boundary line is followed by unexpected bytes";
      return result;
    }
    pos += 2;
  }
  result.ok = true;
  return result;
}

}  // namespace orv::sim
