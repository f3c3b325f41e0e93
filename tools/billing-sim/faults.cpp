/*
 * Parses, describes and applies scripted endpoint faults. Command-line text goes through
 * faultFromText, which accepts JSON or a KIND=N@ACTION shorthand and rewrites the shorthand as
 * JSON, so both paths meet in faultFromJson and share its validation. FaultTable holds the active
 * faults behind one mutex; take picks the first fault for a request's action and uses up its
 * count. cannedReply turns a status, not-json, json-array or bad-utf8 fault into the status, body
 * and content type to send.
 */
#include "faults.h"

#include <stdexcept>

namespace orv::sim {
namespace {

struct KindName {
  Fault::Kind kind;
  const char* name;
};

// One table serves both lookups, so each kind and its name are listed in a single place.
constexpr KindName kKinds[] = {
    {Fault::Kind::Status, "status"},        {Fault::Kind::NotJson, "not-json"},
    {Fault::Kind::JsonArray, "json-array"}, {Fault::Kind::BadUtf8, "bad-utf8"},
    {Fault::Kind::Delay, "delay"},          {Fault::Kind::Drop, "drop"},
};

Fault::Kind kindFromName(const std::string& name) {
  for (const auto& k : kKinds) {
    if (name == k.name) return k.kind;
  }
  throw std::invalid_argument("unknown fault kind \"" + name + "\"");
}

// Returns "?" for a kind missing from the table instead of throwing; toJson uses it only to print
// the kind.
const char* nameOf(Fault::Kind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "?";
}

// An absent key gives the fallback, but a present key of another type, such as "500" given as a
// string, is an error rather than being ignored.
int intMember(const Json& source, const char* key, int fallback) {
  const auto it = source.find(key);
  if (it == source.end()) return fallback;
  if (!it->is_number_integer())
    throw std::invalid_argument(std::string(key) + " must be an integer");
  return it->get<int>();
}

// An absent key reads as an empty string, which the callers treat as unset.
std::string stringMember(const Json& source, const char* key) {
  const auto it = source.find(key);
  if (it == source.end()) return {};
  if (!it->is_string()) throw std::invalid_argument(std::string(key) + " must be a string");
  return it->get<std::string>();
}

}  // namespace

// Status, delay and times are always written; body, content type and action only when set, so an
// unset action is left out rather than printed as an empty string.
Json Fault::toJson() const {
  Json out;
  out["kind"] = nameOf(kind);
  out["status"] = status;
  if (body) out["body"] = *body;
  if (!contentType.empty()) out["content_type"] = contentType;
  out["delay_ms"] = delayMs;
  if (!action.empty()) out["action"] = action;
  out["times"] = times;
  return out;
}

Fault faultFromJson(const Json& source) {
  if (!source.is_object()) throw std::invalid_argument("a fault must be a JSON object");
  Fault fault;
  // A missing kind reads as the empty string and fails in kindFromName as an unknown kind.
  fault.kind = kindFromName(stringMember(source, "kind"));
  // A status fault defaults to -1, which would fail the range check; the check just below gives it
  // the clearer message first. Other kinds default to 200.
  fault.status = intMember(source, "status", fault.kind == Fault::Kind::Status ? -1 : 200);
  if (fault.kind == Fault::Kind::Status && !source.contains("status")) {
    throw std::invalid_argument("a status fault needs \"status\"");
  }
  if (fault.status < 100 || fault.status > 599) {
    throw std::invalid_argument("status must be between 100 and 599");
  }
  if (source.contains("body")) fault.body = stringMember(source, "body");
  fault.contentType = stringMember(source, "content_type");
  fault.delayMs = intMember(source, "delay_ms", 0);
  if (fault.delayMs < 0 || fault.delayMs > 600000) {
    throw std::invalid_argument("delay_ms must be between 0 and 600000");
  }
  // A delay fault needs a positive delay, so {"kind":"delay"} alone is rejected.
  if (fault.kind == Fault::Kind::Delay && fault.delayMs == 0) {
    throw std::invalid_argument("a delay fault needs \"delay_ms\"");
  }
  fault.action = stringMember(source, "action");
  // -1 means unlimited; 0 and anything below -1 are refused, so a stored count is either -1 or at
  // least 1.
  fault.times = intMember(source, "times", -1);
  if (fault.times == 0 || fault.times < -1) throw std::invalid_argument("times must be positive");
  return fault;
}

Fault faultFromText(const std::string& source) {
  // Only a leading "{" selects JSON; anything else, including a JSON array, is read as shorthand.
  if (!source.empty() && source.front() == '{') {
    Json parsed;
    try {
      parsed = Json::parse(source);
    } catch (const Json::parse_error& e) {
      throw std::invalid_argument(std::string("fault is not valid JSON: ") + e.what());
    }
    return faultFromJson(parsed);
  }
  std::string rest = source;
  Json json;
  // The action is split off first, at the first "@": for "delay=300@ValidateLogin" the action
  // becomes "ValidateLogin" and rest becomes "delay=300".
  if (const size_t at = rest.find('@'); at != std::string::npos) {
    json["action"] = rest.substr(at + 1);
    rest.resize(at);
  }
  std::string number;
  if (const size_t eq = rest.find('='); eq != std::string::npos) {
    number = rest.substr(eq + 1);
    rest.resize(eq);
  }
  json["kind"] = rest;
  // The number goes to delay_ms for "delay" and to status for every other kind, so "drop=503" sets
  // a status of 503; "50x" is refused because stoi stops before the end of the text.
  if (!number.empty()) {
    int n = 0;
    try {
      size_t used = 0;
      n = std::stoi(number, &used);
      if (used != number.size()) throw std::invalid_argument(number);
    } catch (const std::exception&) {
      throw std::invalid_argument("\"" + number + "\" is not a number");
    }
    json[rest == "delay" ? "delay_ms" : "status"] = n;
  }
  return faultFromJson(json);
}

CannedReply cannedReply(const Fault& fault) {
  CannedReply reply;
  reply.status = fault.status;
  switch (fault.kind) {
    case Fault::Kind::Status:
      reply.body = R"({"result":"error","message":"Injected failure"})";
      break;
    case Fault::Kind::NotJson:
      reply.body = "<html><body>Service temporarily unavailable</body></html>";
      reply.contentType = "text/html";
      break;
    case Fault::Kind::JsonArray:
      reply.body = R"([{"result":"success"}])";
      break;
    case Fault::Kind::BadUtf8:
      // "Café" with the é in Latin-1: one byte that cannot start a UTF-8 sequence here.
      reply.body = "{\"result\":\"success\",\"message\":\"Caf\xE9\"}";
      break;
    case Fault::Kind::Delay:
    case Fault::Kind::Drop:
      break;
  }
  // A custom body replaces the default and drops the kind's content type, so a not-json fault with
  // a JSON body is labelled from that body rather than as HTML.
  if (fault.body) {
    reply.body = *fault.body;
    reply.contentType.clear();
  }
  if (!fault.contentType.empty()) {
    reply.contentType = fault.contentType;
  } else if (reply.contentType.empty()) {
    // The bad-utf8 body is labelled JSON even when accept rejects it, so it still goes out as JSON
    // content.
    reply.contentType = Json::accept(reply.body) || fault.kind == Fault::Kind::BadUtf8
                            ? "application/json"
                            : "text/plain";
  }
  return reply;
}

void FaultTable::add(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

Json FaultTable::list() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const Fault& f : faults_) out.push_back(f.toJson());
  return out;
}

// Faults are tried in insertion order, and an empty action matches any request.
std::optional<Fault> FaultTable::take(const std::string& action) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->action.empty() && it->action != action) continue;
    // The copy is taken before the count drops: with times 2 the first take returns times 2 and
    // leaves 1, and the second returns 1 and erases the entry. A count of -1 is never decreased.
    Fault hit = *it;
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return hit;
  }
  return std::nullopt;
}

}  // namespace orv::sim
