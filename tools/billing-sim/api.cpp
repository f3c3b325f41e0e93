/*
 * Simulates the billing API's form-post endpoint: handleApiRequest wraps the posted fields in
 * Fields and passes them to answer, which checks the credentials and then dispatches on "action".
 * Every outcome becomes a JSON object whose "result" is "success" or "error". A missing or
 * repeated field throws invalid_argument from Fields, and that exception is caught at the top and
 * turned into an error reply.
 */
#include "api.h"

#include <optional>

#include "text_util.h"

namespace orv::sim {
namespace {

Json error(const std::string& message) {
  Json reply;
  reply["result"] = "error";
  reply["message"] = message;
  return reply;
}

Json success(const char* key, Json value) {
  Json reply;
  reply["result"] = "success";
  reply[key] = std::move(value);
  return reply;
}

// Keeps a reference to the caller's field list, so it must not outlive that vector;
// handleApiRequest builds it as a temporary for one call.
class Fields {
 public:
  explicit Fields(const std::vector<FormField>& fields) : fields_(fields) {}

  // The value of `name`, or nullopt when absent. A repeated field is an error of its own.
  std::optional<std::string> get(const std::string& name) const {
    std::optional<std::string> found;
    for (const FormField& f : fields_) {
      if (f.name != name) continue;
      if (found) throw std::invalid_argument("field \"" + name + "\" is given more than once");
      found = f.value;
    }
    return found;
  }

  // Throws invalid_argument when the field is absent; answer lets this reach handleApiRequest.
  std::string require(const std::string& name) const {
    auto value = get(name);
    if (!value) throw std::invalid_argument("missing field \"" + name + "\"");
    return *value;
  }

 private:
  const std::vector<FormField>& fields_;
};

// Matches emails without regard to case and returns the first account that matches.
const Account* findAccount(const SimData& data, const std::string& email) {
  for (const Account& account : data.accounts) {
    if (equalsIgnoreCase(account.email, email)) return &account;
  }
  return nullptr;
}

const Json* findService(const Account& account, const std::string& pid) {
  for (const Json& service : account.services) {
    if (jsonText(service["pid"]) == pid) return &service;
  }
  return nullptr;
}

// All seven common fields are required before any check, so a request missing "sc" gets the
// missing-field error even if its reseller is wrong. The checks then run in order: reseller,
// access key, signature, format, then account and password.
Json answer(const SimData& data, const Fields& fields) {
  const std::string action = fields.require("action");
  const std::string email = fields.require("e");
  const std::string password = fields.require("p");
  const std::string reseller = fields.require("r");
  const std::string format = fields.require("format");
  const std::string signature = fields.require("sc");
  const std::string accessKey = fields.require("a");

  if (reseller != data.resellerId) return error("Unknown reseller");
  if (accessKey != data.accessKey) return error("Invalid access key");
  // The signature is computed from the email as sent, while findAccount ignores case, so a
  // differently cased email must carry a signature made from that same casing.
  if (signature != expectedSignature(data, email)) return error("Invalid signature");
  if (format != "JSON") return error("Unsupported format");

  const Account* account = findAccount(data, email);
  if (!account || account->password != password) return error("Invalid email or password");

  if (action == "ValidateLogin") return success("userid", account->userid);

  if (action == "getservices" || action == "getvpndetails") {
    // A user id that is not the signed-in account's is refused, so a client that sends a stale
    // or empty "u" notices.
    if (fields.require("u") != jsonText(account->userid)) {
      return error("User id does not belong to this account");
    }
    if (action == "getservices") return success("data", account->services);
    if (account->vpndetails.is_null()) return error("No VPN details for this account");
    return success("data", account->vpndetails);
  }

  if (action == "getserversbygroup") {
    const std::string pid = fields.require("pid");
    // The pid must name one of the account's own services; a known service with no entry in the
    // server map yields an empty "Servers" object.
    if (!findService(*account, pid)) return error("Service not found");
    Json servers = Json::object();
    if (const auto it = account->servers.find(pid); it != account->servers.end()) servers = *it;
    Json data;
    data["Servers"] = std::move(servers);
    return success("data", std::move(data));
  }
  return error("Unknown action");
}

}  // namespace

// Order and separators matter: for the email "a@b" the hashed text is "a@b*", the secret, "-", the
// access key, "-", the reseller id and a final "-".
std::string expectedSignature(const SimData& data, const std::string& email) {
  return md5Hex(email + "*" + data.signingSecret + "-" + data.accessKey + "-" + data.resellerId +
                "-");
}

Json handleApiRequest(const SimData& data, const std::vector<FormField>& fields) {
  try {
    return answer(data, Fields(fields));
  } catch (const std::invalid_argument& e) {
    return error(e.what());
  }
}

}  // namespace orv::sim
