#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orv::sim {

using Json = nlohmann::ordered_json;

struct Account {
  std::string email;
  std::string password;
  Json userid;      // sent back as is by ValidateLogin; compared with "u" as text
  Json services;    // array of Service records, in the account's order
  Json vpndetails;  // the VPN details record, or null when the account has none
  Json servers;     // object: service pid (as text) -> { country -> [Server records] }
};

struct SimData {
  std::string resellerId;
  std::string accessKey;
  std::string signingSecret;
  std::vector<Account> accounts;
};

// How the "@demo" configurations, flag addresses and generated server lists are filled in.
struct LoadOptions {
  std::string baseUrl;                      // scheme://host:port of this server, for "{{BASE}}"
  std::optional<std::string> ovpnTemplate;  // contents of --ovpn-template
  std::optional<std::string> vpnCa;         // contents of --vpn-ca
  std::string vpnHost = "127.0.0.1";
  int vpnPort = 1194;
  int generate = 0;  // > 0: replace the first account's active-service servers
  int countries = 100;
};

// Text as JSON renders it for comparisons: strings without quotes, everything else as dumped.
std::string jsonText(const Json& value);

// Reads, validates and prepares the data file. Throws std::runtime_error naming the bad entry.
SimData loadSimData(const std::string& path, const LoadOptions& options);

// The configuration every "@demo" server gets.
std::string demoOvpn(const LoadOptions& options);

// `count` servers spread round-robin over `countries` countries, each with a ~5 KB "ovpn".
Json generateServers(int count, int countries, const LoadOptions& options);

}  // namespace orv::sim
