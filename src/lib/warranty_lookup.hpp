// lookup_warranty: one warranty look-up over HTTPS.
//
// Checks the serial and the client id, POSTs one WarrantyRequest to the service and gives
// back its record or one of the user's error texts. Every call has its own exchange (thread,
// connection) and keeps nothing; a call that waits for the network holds no worker of the
// runtime, and no call waits for another.
//
// Thread-safety: any number of calls may run at once, from any thread.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/warranty_record.hpp"

namespace tessaly {

struct LookupArgs {
  std::string serial;
  std::string client_id;
  std::optional<bool> poll;
};

// Where the service is and whom to trust: the program always uses the build's default;
// tests point it at a loopback server with their own authority and a short limit.
struct WarrantyEndpoint {
  std::string url;            // https://<host>/api/v1/warranty
  std::string ca_bundle_pem;  // the root certificates trusted for it
  long timeout_ms = 12000;    // over the whole exchange
};

// The build's service host, with the root certificates built into the executable.
WarrantyEndpoint default_warranty_endpoint();

// The request body: `clientId`, `poll`, `serial` (the keys in byte order), compact.
std::string warranty_request_body(std::string_view serial, std::string_view client_id, bool poll);

// Calls `done` exactly once, on some thread of the runtime, with the record or the error
// text for the page. Argument failures are answered before anything is sent, on the
// calling thread. A look-up under way when the process calls exit() answers within the
// exit, on the exchange's own thread, as no service ("保修查询服务暂未连接") unless its
// record had come: see net/http_client.hpp for what such an answer may rely on.
void lookup_warranty(LookupArgs args, const WarrantyEndpoint& endpoint,
                     std::function<void(std::expected<WarrantyLookup, std::string>)> done);

}  // namespace tessaly
