#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::sim {

// One form-data field as it arrived: decoded name, raw value bytes and the part headers in the
// order they were written (names lower-cased).
struct FormField {
  std::string name;
  std::string value;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct MultipartResult {
  bool ok = false;
  std::string error;  // why the body was refused; empty when ok
  std::vector<FormField> fields;
};

// Parses a multipart/form-data request body strictly: CR LF line ends only, no preamble or
// epilogue, only the part headers a form post needs, UTF-8 values. `contentType` is the value
// of the request's content-type header, which carries the boundary.
MultipartResult parseMultipartFormData(std::string_view contentType, std::string_view body);

}  // namespace orv::sim
