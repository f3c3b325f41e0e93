// billing-sim: a local stand-in for the provider's billing client area, for development, demos
// and tests. See README.md next to this file.

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "sim_server.h"

namespace {

// Printed for --help and again after every startup error, so it has to list each flag that
// parseArgs accepts.
constexpr const char* kUsage =
    R"(usage: billing-sim --data FILE (--cert FILE --key FILE | --http) [options]

  --data FILE            accounts, services, servers and API constants (JSON)
  --cert FILE --key FILE serve HTTPS with this certificate (see make-certs.sh)
  --http                 serve plain HTTP instead
  --port N               port on 127.0.0.1; 0 (default) picks a free one
  --log FILE             append request lines to FILE instead of stdout
  --fault FAULT          start with a fault armed (repeatable), e.g. status=500@getservices
  --ovpn-template FILE   configuration for servers whose "ovpn" is "@demo"
  --vpn-ca FILE          CA certificate put in place of {{CA}} in the template
  --vpn-host HOST        put in place of {{HOST}} (default 127.0.0.1)
  --vpn-port N           put in place of {{PORT}} (default 1194)
  --generate N           give the first account's active service N generated servers
  --countries M          spread generated servers over M countries (default 100)
)";

// Reads in binary mode so template and CA text arrive byte for byte. A missing or unreadable path
// throws, and main reports that with exit code 2.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Accepts only a whole string that is a decimal number within [min, max]. No digits, a number too
// big for int and trailing text all give the same error naming the flag. For example "80x" uses 2
// of its 3 characters and is refused. A leading space or sign is allowed, because std::stoi skips
// whitespace and reads a sign.
int toInt(const std::string& text, const std::string& flag, int min, int max) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < min || value > max) {
    throw std::runtime_error(flag + " needs a number from " + std::to_string(min) + " to " +
                             std::to_string(max));
  }
  return value;
}

// Reads flags from left to right. A repeated flag overwrites the earlier value, except --fault,
// which appends. --ovpn-template and --vpn-ca read their files straight away, so a bad path fails
// before the server is built.
orv::sim::ServerOptions parseArgs(int argc, char** argv) {
  orv::sim::ServerOptions options;
  // Takes the following argument by advancing the loop index, so a flag that ends argv throws
  // instead of reading past the end.
  auto next = [&](int& i, const std::string& flag) -> std::string {
    if (i + 1 >= argc) throw std::runtime_error(flag + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      // Exits before the required-flag checks below, so --help works on its own.
      std::exit(0);
    } else if (arg == "--data") {
      options.dataPath = next(i, arg);
    } else if (arg == "--cert") {
      options.certPath = next(i, arg);
    } else if (arg == "--key") {
      options.keyPath = next(i, arg);
    } else if (arg == "--http") {
      options.http = true;
    } else if (arg == "--port") {
      options.port = toInt(next(i, arg), arg, 0, 65535);
    } else if (arg == "--log") {
      options.logPath = next(i, arg);
    } else if (arg == "--fault") {
      options.faults.push_back(orv::sim::faultFromText(next(i, arg)));
    } else if (arg == "--ovpn-template") {
      options.load.ovpnTemplate = readFile(next(i, arg));
    } else if (arg == "--vpn-ca") {
      options.load.vpnCa = readFile(next(i, arg));
    } else if (arg == "--vpn-host") {
      options.load.vpnHost = next(i, arg);
    } else if (arg == "--vpn-port") {
      options.load.vpnPort = toInt(next(i, arg), arg, 1, 65535);
    } else if (arg == "--generate") {
      options.load.generate = toInt(next(i, arg), arg, 0, 1000000);
    } else if (arg == "--countries") {
      options.load.countries = toInt(next(i, arg), arg, 1, 10000);
    } else {
      throw std::runtime_error("unknown argument " + arg);
    }
  }
  // These checks run after the loop, so flag order does not matter. With --http set, --cert and
  // --key are not required.
  if (options.dataPath.empty()) throw std::runtime_error("--data is required");
  if (!options.http && (options.certPath.empty() || options.keyPath.empty())) {
    throw std::runtime_error("HTTPS needs --cert and --key (or pass --http)");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // A client that hangs up mid-reply must not take the server down with it.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    // Parsing errors and constructor failures, such as the log file or TLS setup, land in the
    // catch. Failures inside run come back as its own return codes.
    orv::sim::SimServer server(parseArgs(argc, argv));
    return server.run();
  } catch (const std::exception& e) {
    std::cerr << "billing-sim: " << e.what() << "\n" << kUsage;
    return 2;
  }
}
