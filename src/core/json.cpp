/*
 * Moves values between the ordered nlohmann JSON type and Qt strings, and makes a printable copy
 * of a reply with its password members removed.
 */
#include "core/json.h"

namespace orv {

QString renderAsText(const Json& value) {
  // A string is returned without its JSON quotes, so "abc" shows as abc; every other type falls
  // through to the compact dump.
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  return toJsonText(value);
}

QString toJsonText(const Json& value) {
  // Replacing invalid UTF-8 instead of throwing: a dump must never end the program.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<Json> parseJson(const QByteArray& utf8) {
  // With exceptions off, malformed input yields a discarded value instead of throwing, which the
  // next line turns into an error.
  Json parsed = Json::parse(utf8.cbegin(), utf8.cend(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return Result<Json>::failure(QStringLiteral("malformed JSON"));
  return parsed;
}

Result<Json> parseJson(const QString& text) { return parseJson(text.toUtf8()); }

Json withoutPasswords(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      // Only the exact key "password" is dropped; nested objects and arrays are rebuilt
      // recursively, and scalars are returned unchanged.
      if (it.key() == "password") continue;
      out[it.key()] = withoutPasswords(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(withoutPasswords(item));
    return out;
  }
  return value;
}

}  // namespace orv
