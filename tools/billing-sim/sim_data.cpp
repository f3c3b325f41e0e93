/*
 * Loads the JSON data file into SimData and fills in the demo content. loadSimData reads and
 * parses the file, checks the three API constants, builds demoOvpn once, and turns each accounts
 * entry into an Account through readAccount. readAccount checks the shapes and rewrites the server
 * records in place through prepareServer. When generate is set, generateServers then replaces the
 * server list of the first active service of the first account. Every problem throws
 * std::runtime_error with a location such as accounts[2].servers["5"].
 */
#include "sim_data.h"

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "text_util.h"

namespace orv::sim {
namespace {

// Marked noreturn so that callers can use it on paths that would otherwise need a value.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A missing key and a non-string value get the same message. Numbers are not converted to text.
std::string requireString(const Json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) fail(where + ": \"" + key + "\" must be a string");
  return it->get<std::string>();
}

// Checks exact lengths and character classes. For example, reseller_id "123456" (six digits)
// fails, and so does "12345a7".
void validateConstants(const SimData& data) {
  auto all = [](const std::string& s, auto pred) {
    for (unsigned char c : s) {
      if (!pred(c)) return false;
    }
    return true;
  };
  if (data.resellerId.size() != 7 ||
      !all(data.resellerId, [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    fail("\"reseller_id\" must be 7 decimal digits");
  }
  if (data.accessKey.size() != 12 ||
      !all(data.accessKey, [](unsigned char c) { return std::isalnum(c) != 0 && c < 0x80; })) {
    fail("\"access_key\" must be 12 ASCII letters and digits");
  }
  if (data.signingSecret.size() != 14 ||
      !all(data.signingSecret, [](unsigned char c) { return c > 0x20 && c < 0x7f; })) {
    fail("\"signing_secret\" must be 14 printable ASCII characters without spaces");
  }
}

// Removes every trailing CR and LF, so the CA text drops into the template without leaving a blank
// line.
std::string trimTrailingNewlines(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Replaces only an ovpn string that is exactly "@demo". Every {{BASE}} in Flag becomes baseUrl, so
// flag links point at this server's /flags routes. Other fields, and values that are not strings,
// are left as they are.
void prepareServer(Json& server, const std::string& ovpn, const std::string& baseUrl,
                   const std::string& where) {
  if (!server.is_object()) fail(where + ": a server must be an object");
  auto it = server.find("ovpn");
  if (it != server.end() && it->is_string() && it->get<std::string>() == "@demo") *it = ovpn;
  it = server.find("Flag");
  if (it != server.end() && it->is_string()) {
    *it = replaceAll(it->get<std::string>(), "{{BASE}}", baseUrl);
  }
}

// email and password must be strings, and userid may be any non-null value. services, vpndetails
// and servers are optional; when absent they default to an empty array, null and an empty object.
Account readAccount(const Json& entry, size_t index, const std::string& ovpn,
                    const std::string& baseUrl) {
  const std::string where = "accounts[" + std::to_string(index) + "]";
  if (!entry.is_object()) fail(where + " must be an object");
  Account account;
  account.email = requireString(entry, "email", where);
  account.password = requireString(entry, "password", where);
  if (!entry.contains("userid") || entry["userid"].is_null()) fail(where + ": \"userid\" missing");
  account.userid = entry["userid"];
  account.services = entry.value("services", Json::array());
  if (!account.services.is_array()) fail(where + ": \"services\" must be an array");
  for (const Json& service : account.services) {
    if (!service.is_object() || !service.contains("pid")) {
      fail(where + ": every service must be an object with a \"pid\"");
    }
  }
  account.vpndetails = entry.value("vpndetails", Json());
  if (!account.vpndetails.is_null() && !account.vpndetails.is_object()) {
    fail(where + ": \"vpndetails\" must be an object");
  }
  account.servers = entry.value("servers", Json::object());
  if (!account.servers.is_object()) fail(where + ": \"servers\" must be an object");
  // items() yields references, so prepareServer edits the copy held in account.servers itself.
  for (auto& [pid, byCountry] : account.servers.items()) {
    const std::string serviceWhere = where + ".servers[\"" + pid + "\"]";
    if (!byCountry.is_object()) fail(serviceWhere + " must be an object of countries");
    for (auto& [country, list] : byCountry.items()) {
      if (!list.is_array()) fail(serviceWhere + "[\"" + country + "\"] must be an array");
      for (Json& server : list) prepareServer(server, ovpn, baseUrl, serviceWhere);
    }
  }
  return account;
}

// Active in the client's sense: the status reads "active" in any letter case.
bool isActive(const Json& service) {
  // A missing status, or one that is not a string, counts as inactive.
  const auto it = service.find("status");
  return it != service.end() && it->is_string() && asciiLower(it->get<std::string>()) == "active";
}

struct Country {
  const char* name;
  const char* code;
};

constexpr std::array<Country, 40> kCountries = {{
    {"Germany", "de"},      {"Netherlands", "nl"}, {"United States", "us"},
    {"Japan", "jp"},        {"Canada", "ca"},      {"France", "fr"},
    {"Sweden", "se"},       {"Switzerland", "ch"}, {"United Kingdom", "gb"},
    {"Brazil", "br"},       {"Australia", "au"},   {"Singapore", "sg"},
    {"Spain", "es"},        {"Italy", "it"},       {"Norway", "no"},
    {"Finland", "fi"},      {"Denmark", "dk"},     {"Poland", "pl"},
    {"Austria", "at"},      {"Belgium", "be"},     {"Ireland", "ie"},
    {"Portugal", "pt"},     {"Czechia", "cz"},     {"Romania", "ro"},
    {"Hungary", "hu"},      {"Greece", "gr"},      {"Iceland", "is"},
    {"Estonia", "ee"},      {"Latvia", "lv"},      {"Lithuania", "lt"},
    {"Mexico", "mx"},       {"Argentina", "ar"},   {"Chile", "cl"},
    {"South Africa", "za"}, {"India", "in"},       {"South Korea", "kr"},
    {"New Zealand", "nz"},  {"Turkey", "tr"},      {"Israel", "il"},
    {"Hong Kong", "hk"},
}};

// Beyond the named list, made-up regions get generated codes; a clash only means two regions
// share a flag picture.
std::pair<std::string, std::string> countryAt(int index) {
  // After the named list, index 41 gives extra 1, which yields code "xb" and the name "Region 2".
  // extra 26 yields "ya". Codes repeat after 78 extra regions (3 × 26).
  if (index < int(kCountries.size())) return {kCountries[index].name, kCountries[index].code};
  const int extra = index - int(kCountries.size());
  std::string code = {char('x' + (extra / 26) % 3), char('a' + extra % 26)};
  return {"Region " + std::to_string(extra + 1), code};
}

// Deterministic filler so that every generated configuration differs and has a realistic size.
std::string paddingLines(uint32_t seed, size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The seed is multiplied so that neighbouring i start far apart. Each step is a linear
  // congruential update, and bits 24 to 27 choose the hex digit.
  uint32_t state = seed * 2654435761u + 1;
  // Each line is "# " plus 64 hex digits plus a newline, 67 bytes in all, so the output can run up
  // to 66 bytes past `bytes`.
  while (out.size() < bytes) {
    out += "# ";
    for (int i = 0; i < 64; ++i) {
      state = state * 1664525u + 1013904223u;
      out.push_back(kHex[(state >> 24) & 15]);
    }
    out += "\n";
  }
  return out;
}

}  // namespace

// Both pid 5 and pid "5" become "5", so numeric and string pids reach the same key in servers.
std::string jsonText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Without a template this returns a fixed minimal client configuration. With one, --vpn-ca is
// needed only if {{CA}} appears, and each placeholder is replaced at every place it occurs.
std::string demoOvpn(const LoadOptions& options) {
  const std::string port = std::to_string(options.vpnPort);
  if (!options.ovpnTemplate) {
    return "client\ndev tun\nproto udp\nremote " + options.vpnHost + " " + port +
           "\nnobind\npersist-key\npersist-tun\nremote-cert-tls server\nverb 3\n";
  }
  std::string text = *options.ovpnTemplate;
  if (text.find("{{CA}}") != std::string::npos) {
    if (!options.vpnCa) fail("the OpenVPN template needs {{CA}}: pass --vpn-ca FILE");
    text = replaceAll(std::move(text), "{{CA}}", trimTrailingNewlines(*options.vpnCa));
  }
  text = replaceAll(std::move(text), "{{HOST}}", options.vpnHost);
  return replaceAll(std::move(text), "{{PORT}}", port);
}

// Servers go round-robin across countries. With count 5 and countries 2, servers 0, 2 and 4 become
// "Germany 1" to "Germany 3", and servers 1 and 3 become "Netherlands 1" and "Netherlands 2". The
// lists vector holds min(count, countries) entries, so countries with no server are left out.
Json generateServers(int count, int countries, const LoadOptions& options) {
  if (countries < 1) fail("--countries must be at least 1");
  const std::string base = demoOvpn(options);
  constexpr size_t kOvpnSize = 5 * 1024;
  std::vector<Json> lists(size_t(std::min(count, countries)), Json::array());
  for (int i = 0; i < count; ++i) {
    const int c = i % countries;
    const auto [country, code] = countryAt(c);
    const int number = i / countries + 1;
    const std::string host = code + std::to_string(number) + ".vpn.orvalis.test";
    Json server;
    server["Name"] = country + " " + std::to_string(number);
    server["IP"] = "198.18." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    server["Flag"] = options.baseUrl + "/flags/" + code + ".png";
    const std::string header = "# " + server["Name"].get<std::string>() + "\n";
    std::string ovpn = header + base;
    // Pads each configuration to about 5 KB. A header plus base that is already longer gets no
    // padding.
    ovpn += paddingLines(uint32_t(i), kOvpnSize > ovpn.size() ? kOvpnSize - ovpn.size() : 0);
    server["ovpn"] = std::move(ovpn);
    server["hostname"] = host;
    server["country"] = country;
    lists[size_t(c)].push_back(std::move(server));
  }
  Json byCountry = Json::object();
  // Keys are country names in index order; ordered_json keeps that insertion order.
  for (size_t c = 0; c < lists.size(); ++c)
    byCountry[countryAt(int(c)).first] = std::move(lists[c]);
  return byCountry;
}

SimData loadSimData(const std::string& path, const LoadOptions& options) {
  Json root;
  try {
    root = Json::parse(readFile(path));
  } catch (const Json::parse_error& e) {
    fail(path + " is not valid JSON: " + e.what());
  }
  if (!root.is_object()) fail(path + ": the top level must be an object");

  SimData data;
  data.resellerId = requireString(root, "reseller_id", path);
  data.accessKey = requireString(root, "access_key", path);
  data.signingSecret = requireString(root, "signing_secret", path);
  validateConstants(data);

  const std::string ovpn = demoOvpn(options);
  const Json accounts = root.value("accounts", Json::array());
  if (!accounts.is_array() || accounts.empty())
    fail(path + ": \"accounts\" must be a non-empty array");
  for (size_t i = 0; i < accounts.size(); ++i) {
    data.accounts.push_back(readAccount(accounts[i], i, ovpn, options.baseUrl));
  }

  // Only the first account is changed. The pid goes through jsonText so the key matches the form
  // readAccount accepts.
  if (options.generate > 0) {
    Account& demo = data.accounts.front();
    const Json* active = nullptr;
    for (const Json& service : demo.services) {
      if (isActive(service)) {
        active = &service;
        break;
      }
    }
    if (!active) fail("--generate needs an active service on the first account");
    demo.servers[jsonText((*active)["pid"])] =
        generateServers(options.generate, options.countries, options);
  }
  return data;
}

}  // namespace orv::sim
