// A stand-in for the warranty service that speaks its contract: POST /api/v1/warranty
// with a JSON request {clientId, poll, serial}, one WarrantyLookup record back.
//
// A serial's first `pending_lookups` look-ups are answered "pending"; later ones with a
// finished record. `checkCount` counts every look-up of the serial, `uniqueClients` the
// distinct client ids among them, `firstSeenAt` is the time of the first one. `source` is
// "microsoft" for the first finished answer and "cache" after it. A request that breaks
// the contract is answered 400.
//
// Thread-safety: handlers may run on any number of server threads at once.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::testing {

class WarrantyServiceDouble {
 public:
  struct Options {
    unsigned pending_lookups = 1;
    std::string warranty_end = "2027-06-30";
    // ISO 8601 time of "now"; the real clock when empty.
    std::function<std::string()> clock;
  };

  // A request as it reached the service.
  struct Seen {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;
  };

  explicit WarrantyServiceDouble(Options options);
  WarrantyServiceDouble() : WarrantyServiceDouble(Options{}) {}

  // Serves the contract on `server` at `path`.
  void install(httplib::Server& server, const std::string& path = "/api/v1/warranty");

  // The answer to one request body: status code and body.
  std::pair<int, std::string> answer(std::string_view request_body);

  std::vector<Seen> seen() const;

 private:
  struct History {
    unsigned lookups = 0;
    bool answered_finished = false;
    std::set<std::string> clients;
    std::string first_seen_at;
  };

  std::string now() const;

  Options options_;
  mutable std::mutex mutex_;
  std::map<std::string, History> serials_;
  std::vector<Seen> seen_;
};

}  // namespace tessaly::testing
