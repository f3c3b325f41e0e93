#pragma once

// Records from the billing server stay nlohmann::ordered_json objects from the reply to the
// store and back, so their members keep the order they arrived in.

#include <QString>
#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orv {

using Json = nlohmann::ordered_json;

// "Rendered as text": a string as it is, a number in decimal, true/false, null as "null",
// arrays and objects as compact JSON. Used wherever values are shown or compared as text.
QString renderAsText(const Json& value);

// Compact JSON text (UTF-8), members in order.
QString toJsonText(const Json& value);

// Parses JSON text; malformed text is an error, never an exception.
Result<Json> parseJson(const QString& text);
Result<Json> parseJson(const QByteArray& utf8);

// A copy of value with every object member named "password" removed at any depth: the form
// of a reply that may be printed on the console.
Json withoutPasswords(const Json& value);

}  // namespace orv
