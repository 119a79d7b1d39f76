// The serving path: what the shell answers for a request on the application's own origin.
// Thread-safety: pure over a read-only provider.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/asset_table.hpp"

namespace tessaly::shell {

struct AssetResponse {
  std::vector<std::uint8_t> body;
  std::string content_type;
  // "Content-Type" and "Access-Control-Allow-Origin", in that order.
  std::vector<std::pair<std::string, std::string>> headers;
  bool found = false;  // false: not even the page could be served
};

// request_path: the path of the request URL as it arrived (query and fragment included).
AssetResponse serve_asset(const AssetProvider& assets, std::string_view request_path);

}  // namespace tessaly::shell
