#pragma once

#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "multipart.h"
#include "sim_data.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace orv::sim {

struct ServerOptions {
  std::string dataPath;
  std::string certPath;  // empty with `http`
  std::string keyPath;
  bool http = false;
  int port = 0;
  std::string logPath;  // empty: stdout
  std::vector<Fault> faults;
  LoadOptions load;  // baseUrl is filled in once the port is known
};

class SimServer {
 public:
  explicit SimServer(ServerOptions options);
  ~SimServer();

  // Binds, loads the data, prints the LISTENING line and serves until killed. Returns the exit
  // code for main.
  int run();

 private:
  void installRoutes();
  void handleApi(const httplib::Request& req, httplib::Response& res,
                 const httplib::ContentReader& reader);
  void record(Json entry, const std::string& logLine);
  void log(const std::string& line);

  ServerOptions options_;
  std::unique_ptr<httplib::Server> server_;
  SimData data_;
  FaultTable faults_;

  std::mutex stateMutex_;  // guards the members below
  Json requests_ = Json::array();
  uint64_t nextSeq_ = 1;
  std::optional<std::pair<std::string, std::string>> lastRaw_;  // content-type, body

  std::mutex logMutex_;
  std::ofstream logFile_;
};

}  // namespace orv::sim
