#include "sim_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "api.h"
#include "flag_png.h"
#include "text_util.h"

namespace orv::sim {
namespace {

constexpr const char* kApiPath = "/clients/includes/vpnapi/api2.php";
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;
constexpr size_t kMaxLoggedRequests = 10000;

// "p" and "password" in any letter case have their values shown as *** in both the request list
// and the log line.
bool isSecretField(const std::string& name) {
  return name == "p" || equalsIgnoreCase(name, "password");
}

// Names made only of letters, digits, _ and - are logged bare. Any other name is JSON-quoted, so a
// space or '=' inside it cannot blur the log line.
bool isPlainToken(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

// Reads the port from either address family. Any other family returns -1, which never matches a
// port.
int portOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  }
  return -1;
}

// cpp-httplib does not hand the socket to handlers; for plain HTTP find it by its two ports.
int findConnectionSocket(int localPort, int remotePort) {
  // Scans every open descriptor of this process and skips entries that are not numbers, such as
  // ".". Returns the first one whose local and peer ports both match, or -1.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    if (portOf(local) == localPort && portOf(peer) == remotePort) {
      found = int(fd);
      break;
    }
  }
  closedir(dir);
  return found;
}

// Ends the connection without a byte of reply, as a crashed or killed server would.
void dropConnection(const httplib::Request& req) {
  // For TLS the descriptor comes from the SSL object. shutdown ends both directions but leaves the
  // descriptor open for the library to close.
  int fd = req.ssl ? SSL_get_fd(req.ssl) : findConnectionSocket(req.local_port, req.remote_port);
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// cpp-httplib's gzip path takes about a minute for a multi-megabyte server list, so every reply
// goes out uncompressed, whatever the client accepts.
void disableCompression(const httplib::Request& req) {
  // Erasing the header before the reply is built means the library sees no accepted encoding.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
}

// Text that came from the wire but never passed the UTF-8 check (headers, parser errors) is
// written with U+FFFD in place of bad bytes, so the log and the control replies stay valid JSON.
std::string dumpLenient(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void replyJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(dumpLenient(body), "application/json");
}

// The body is {"result":"error","message":...}, which is the shape every control and API rejection
// uses.
void replyError(httplib::Response& res, int status, const std::string& message) {
  Json body;
  body["result"] = "error";
  body["message"] = message;
  replyJson(res, status, body);
}

}  // namespace

// The log file is opened for append, and failures throw before anything listens. is_valid is false
// when the TLS certificate or key cannot be set up.
SimServer::SimServer(ServerOptions options) : options_(std::move(options)) {
  if (!options_.logPath.empty()) {
    logFile_.open(options_.logPath, std::ios::app);
    if (!logFile_) throw std::runtime_error("cannot open log file " + options_.logPath);
  }
  if (options_.http) {
    server_ = std::make_unique<httplib::Server>();
  } else {
    server_ =
        std::make_unique<httplib::SSLServer>(options_.certPath.c_str(), options_.keyPath.c_str());
  }
  if (!server_->is_valid()) {
    throw std::runtime_error("cannot set up TLS with " + options_.certPath + " and " +
                             options_.keyPath);
  }
  // Faults are moved into faults_ and the options list is emptied, so faults_ holds the only copy.
  for (Fault& fault : options_.faults) faults_.add(std::move(fault));
  options_.faults.clear();
  // Delay faults hold a worker for their whole wait; keep enough around for parallel requests.
  server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  // The library's limit matches the one the body reader in handleApi enforces.
  server_->set_payload_max_length(kMaxBodyBytes);
}

SimServer::~SimServer() = default;

// Port 0 asks the library for any free port. Data is loaded only after binding, because baseUrl
// carries the real port for {{BASE}} and generated flag links. LISTENING is printed only after the
// routes are installed, so a caller waiting for it can send requests at once. Returns 1 on a bind
// failure and 2 on a data failure.
int SimServer::run() {
  int port = options_.port;
  if (port == 0) {
    port = server_->bind_to_any_port("127.0.0.1");
    // A negative port becomes 0, so the single check below catches both bind paths.
    if (port < 0) port = 0;
  } else if (!server_->bind_to_port("127.0.0.1", port)) {
    port = 0;
  }
  if (port <= 0) {
    std::cerr << "billing-sim: cannot listen on 127.0.0.1:" << options_.port << "\n";
    return 1;
  }
  const std::string base =
      std::string(options_.http ? "http" : "https") + "://127.0.0.1:" + std::to_string(port);
  options_.load.baseUrl = base;
  try {
    data_ = loadSimData(options_.dataPath, options_.load);
  } catch (const std::exception& e) {
    std::cerr << "billing-sim: " << e.what() << "\n";
    return 2;
  }
  installRoutes();
  std::cout << "LISTENING " << base << std::endl;
  return server_->listen_after_bind() ? 0 : 1;
}

void SimServer::installRoutes() {
  // This is registered with a ContentReader, so the handler pulls the body itself instead of the
  // library buffering or form-parsing it.
  server_->Post(kApiPath,
                [this](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) { handleApi(req, res, reader); });

  auto servePng = [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(flagPng(req.matches[1].str()), "image/png");
  };
  // The two-letter code may be in any letter case and is passed to flagPng exactly as matched.
  server_->Get(R"(/flags/([A-Za-z]{2})\.png)", servePng);
  // The flag-image service's own path pattern, so a deployment can point that service here too.
  server_->Get(R"(/flags/([A-Za-z]{2})/flat/64\.png)", servePng);

  // Accepts one fault object or an array of them. Each fault is added as soon as it is parsed, so
  // an error partway through leaves the earlier ones armed and replies 400.
  server_->Post("/__control/fault", [this](const httplib::Request& req, httplib::Response& res) {
    try {
      const Json requested = Json::parse(req.body);
      if (requested.is_array()) {
        for (const Json& one : requested) faults_.add(faultFromJson(one));
      } else {
        faults_.add(faultFromJson(requested));
      }
    } catch (const std::exception& e) {
      replyError(res, 400, e.what());
      return;
    }
    Json reply;
    reply["result"] = "success";
    reply["faults"] = faults_.list();
    replyJson(res, 200, reply);
  });
  server_->Post("/__control/reset", [this](const httplib::Request&, httplib::Response& res) {
    faults_.clear();
    replyJson(res, 200, Json{{"result", "success"}});
  });
  server_->Get("/__control/faults", [this](const httplib::Request&, httplib::Response& res) {
    replyJson(res, 200, faults_.list());
  });
  server_->Get("/__control/requests", [this](const httplib::Request& req, httplib::Response& res) {
    disableCompression(req);
    std::lock_guard lock(stateMutex_);
    // Returns the whole kept list, up to kMaxLoggedRequests entries, in sequence order.
    replyJson(res, 200, requests_);
  });
  server_->Get("/__control/last-raw", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(stateMutex_);
    if (!lastRaw_) {
      replyError(res, 404, "no request yet");
      return;
    }
    Json reply;
    reply["content_type"] = lastRaw_->first;
    reply["length"] = lastRaw_->second.size();
    // Base64 lets bodies that are not UTF-8 travel inside JSON.
    reply["body_base64"] = base64Encode(lastRaw_->second);
    replyJson(res, 200, reply);
  });
}

void SimServer::handleApi(const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) {
  const std::string contentType = req.get_header_value("Content-Type");
  auto reject = [&](const std::string& reason) {
    Json entry;
    entry["error"] = reason;
    record(std::move(entry), "REJECTED " + dumpLenient(reason));
    replyError(res, 400, "Malformed request: " + reason);
  };
  // A chunked body is refused and the connection is closed, since its unread bytes could not be
  // framed for a following request.
  if (req.has_header("Transfer-Encoding")) {
    res.set_header("Connection", "close");
    reject("transfer-encoding is not accepted");
    return;
  }
  if (!req.has_header("Content-Length")) {
    reject("content-length is missing");
    return;
  }

  // cpp-httplib would feed a multipart body through its own form parser; hiding the
  // content-type while reading gives us the raw bytes for ours. The request object is the
  // server's own mutable one, passed to us as const.
  auto& mutableReq = const_cast<httplib::Request&>(req);
  mutableReq.headers.erase("Content-Type");
  disableCompression(req);
  std::string body;
  const bool read = reader([&body](const char* data, size_t length) {
    body.append(data, length);
    // Returning false stops reading as soon as the body grows past the limit; read is then false.
    return body.size() <= kMaxBodyBytes;
  });
  // The header is put back so fault handling and later reads see the request as it arrived.
  if (!contentType.empty()) mutableReq.headers.emplace("Content-Type", contentType);

  {
    std::lock_guard lock(stateMutex_);
    // Saved before any validity check, so /__control/last-raw also shows bodies that were
    // rejected.
    lastRaw_.emplace(contentType, body);
  }
  if (!read) {
    res.set_header("Connection", "close");
    reject("the body could not be read");
    return;
  }
  // This is a textual comparison, so "012" for a 12-byte body is refused.
  if (req.get_header_value("Content-Length") != std::to_string(body.size())) {
    reject("content-length does not match the body");
    return;
  }

  MultipartResult parsed = parseMultipartFormData(contentType, body);
  if (!parsed.ok) {
    reject("multipart body: " + parsed.error);
    return;
  }

  Json entry;
  entry["content_type"] = contentType;
  Json fields = Json::array();
  std::string line = "REQUEST";
  std::string action;
  for (const FormField& field : parsed.fields) {
    // Secret values are masked in the record and the log line, but the request is handled with the
    // real field values.
    const std::string shown = isSecretField(field.name) ? "***" : field.value;
    Json f;
    f["name"] = field.name;
    f["value"] = shown;
    Json extra = Json::object();
    for (const auto& [name, value] : field.headers) {
      if (name != "content-disposition") extra[name] = value;
    }
    f["headers"] = std::move(extra);
    fields.push_back(std::move(f));
    line += " " + (isPlainToken(field.name) ? field.name : dumpLenient(field.name)) + "=" +
            dumpLenient(shown);
    // If action appears more than once, the last one wins. With no action field the empty string
    // is used to look up a fault.
    if (field.name == "action") action = field.value;
  }
  entry["fields"] = std::move(fields);
  record(std::move(entry), line);

  // The delay runs first, then a drop or a canned reply. A pure Delay fault falls through to the
  // normal answer after waiting.
  if (const auto fault = faults_.take(action)) {
    if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    if (fault->kind == Fault::Kind::Drop) {
      dropConnection(req);
      return;
    }
    if (fault->kind != Fault::Kind::Delay) {
      const CannedReply canned = cannedReply(*fault);
      res.status = canned.status;
      res.set_content(canned.body, canned.contentType);
      return;
    }
  }
  replyJson(res, 200, handleApiRequest(data_, parsed.fields));
}

// seq is assigned under the lock, so entries get strictly increasing numbers, and seq is the first
// key in each entry. Only the newest kMaxLoggedRequests entries are kept. The log line is written
// after the state lock is released.
void SimServer::record(Json entry, const std::string& logLine) {
  {
    std::lock_guard lock(stateMutex_);
    Json stamped;
    stamped["seq"] = nextSeq_++;
    for (auto& [key, value] : entry.items()) stamped[key] = std::move(value);
    requests_.push_back(std::move(stamped));
    if (requests_.size() > kMaxLoggedRequests) requests_.erase(requests_.begin());
  }
  log(logLine);
}

// std::endl flushes every line, so anyone tailing the log or stdout sees each request at once.
void SimServer::log(const std::string& line) {
  std::lock_guard lock(logMutex_);
  if (logFile_.is_open()) {
    logFile_ << line << std::endl;
  } else {
    std::cout << line << std::endl;
  }
}

}  // namespace orv::sim
