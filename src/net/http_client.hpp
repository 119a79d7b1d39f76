// HttpsClient: HTTPS POST exchanges driven by one curl multi loop on a network thread of
// its own, so a request that waits for the network holds no worker of the runtime.
//
// Every request gets a fresh easy handle and a fresh connection: nothing (connection, TLS
// session, resolved name) is kept from one request to the next. Only https is spoken, also
// when a redirect points elsewhere. The server is checked against the request's own
// certificate authorities alone; the system's store is never read. A proxy comes only from
// the process environment, read for each request by proxy_from_environment() and handed to
// libcurl, which then reads none of it itself.
//
// Thread-safety: post() may be called from any thread. `done` runs on the network thread:
// it must not block, and should hand real work to the runtime.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaly::net {

struct ProxySettings {
  std::string proxy;     // libcurl's proxy form; empty: none
  std::string no_proxy;  // the hosts reached directly, libcurl's list form; empty: none

  friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

// The proxy of an https request as the environment names it, `getenv` giving a variable's
// value or null: the first of HTTPS_PROXY, https_proxy, ALL_PROXY, all_proxy, and the hosts
// of NO_PROXY, else no_proxy. A variable set to an empty text counts as unset, as it does
// for libcurl. When REQUEST_METHOD is set at all, as it is for a CGI program whose proxy
// variables a client of that program could choose, there is no proxy.
ProxySettings proxy_from_environment(const std::function<const char*(const char*)>& getenv);

struct HttpsRequest {
  std::string url;
  std::vector<std::string> headers;  // "name: value", sent as given
  std::string body;                  // sent as the POST body
  std::string ca_bundle_pem;         // the only authorities trusted for the server
  long timeout_ms = 0;               // over the whole exchange, redirects and body included
  long max_redirects = 0;            // followed in a row; one more fails the exchange
  // The longest body read of any answer, redirects included; one byte more stops the
  // exchange as incomplete.
  std::size_t max_body_bytes = 1024 * 1024;
};

struct HttpsResult {
  enum class Stage {
    no_answer,   // the final answer's status and headers never arrived
    incomplete,  // status and headers arrived (2xx), the body did not, in time, whole or
                 // within its bound; or the body of a redirect passed the bound
    answered,    // status and headers arrived, and for a 2xx status the whole body
  };
  Stage stage = Stage::no_answer;
  long status = 0;        // the status of the answer it ended on, unless no_answer
  std::string body;       // the body of a 2xx answer; the body of any other status is not read
  std::string diagnosis;  // why it failed, for tests and debugging only
};

class HttpsClient {
 public:
  using Done = std::function<void(HttpsResult)>;

  // The program's client; its network thread starts on first use and lives to the end of
  // the process.
  static HttpsClient& shared();

  HttpsClient();
  // Ends the exchanges still in flight as no_answer, then joins the network thread.
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // Starts one exchange; `done` is called exactly once with its result.
  void post(HttpsRequest request, Done done);

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace tessaly::net
