#pragma once

#include <string>
#include <string_view>

namespace orv::sim {

// A small striped PNG drawn from the country code, so each code gets its own distinct picture
// without shipping any real flag artwork. `code` is two ASCII letters.
std::string flagPng(std::string_view code);

}  // namespace orv::sim
