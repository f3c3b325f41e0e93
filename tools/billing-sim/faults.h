#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim_data.h"

namespace orv::sim {

// A scripted misbehaviour of the API endpoint, for client tests.
struct Fault {
  enum class Kind { Status, NotJson, JsonArray, BadUtf8, Delay, Drop };
  Kind kind = Kind::Status;
  int status = 200;
  std::optional<std::string> body;  // replaces the kind's default body
  std::string contentType;          // empty: chosen from the body
  int delayMs = 0;                  // waited before the fault (or the normal reply) is sent
  std::string action;               // empty: every action
  int times = -1;                   // how many requests it hits; -1: until reset

  Json toJson() const;
};

// Reads a fault from its JSON form, e.g. {"kind":"status","status":500,"action":"getservices"}.
// Throws std::invalid_argument on a bad description.
Fault faultFromJson(const Json& source);

// Reads the command-line form: JSON, or a shorthand "KIND[=N][@ACTION]" such as "status=500",
// "delay=300@ValidateLogin", "drop", "not-json", "json-array", "bad-utf8".
Fault faultFromText(const std::string& source);

struct CannedReply {
  int status = 200;
  std::string body;
  std::string contentType;
};

// What a non-delay, non-drop fault sends instead of the real reply.
CannedReply cannedReply(const Fault& fault);

class FaultTable {
 public:
  void add(Fault fault);
  void clear();
  Json list() const;
  // The first fault that applies to `action`, counting it as used.
  std::optional<Fault> take(const std::string& action);

 private:
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
};

}  // namespace orv::sim
