#pragma once

#include <string>
#include <string_view>

namespace orv::sim {

// Lower-case hexadecimal MD5 digest of the given bytes.
std::string md5Hex(std::string_view bytes);

std::string base64Encode(std::string_view bytes);

// Strict UTF-8 check: rejects overlong forms, surrogates and code points above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

std::string asciiLower(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Replaces every occurrence of `from` in `text` with `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace orv::sim
