// lookup_warranty: one warranty look-up over HTTPS.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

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

WarrantyEndpoint default_warranty_endpoint();

// Calls `done` exactly once, on some thread of the runtime, with the record or the error
// text for the page. Holds no thread while it waits for the network.
void lookup_warranty(LookupArgs args, const WarrantyEndpoint& endpoint,
                     std::function<void(std::expected<WarrantyLookup, std::string>)> done);

}  // namespace tessaly
