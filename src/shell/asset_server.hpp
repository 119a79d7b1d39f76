// The serving path: what the shell answers for a request on the application's own origin.
//
// A request path becomes a key (query and fragment cut, one trailing '/' removed,
// percent-decoded, dot segments dropped), then up to four keys are tried in order: the
// path, the path + ".html", the path + "/index.html", and "index.html". The page is always
// stored, so every request under the origin gets a file.
// Thread-safety: pure over a read-only provider.
#pragma once

#include <cstdint>
#include <span>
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
// page_origin: the application's origin, sent back as "Access-Control-Allow-Origin".
AssetResponse serve_asset(const AssetProvider& assets, std::string_view request_path,
                          std::string_view page_origin);
// The same with "*" as the allowed origin (the files are the application's own and public).
AssetResponse serve_asset(const AssetProvider& assets, std::string_view request_path);

// The steps on their own, for the shell's and the tests' use.

// Cut at '?' or '#', one trailing '/' removed, percent-decoded (invalid UTF-8 replaced by
// U+FFFD), empty → "index.html", then one leading '/' removed.
std::string requested_path(std::string_view request_path);
// '/' and '\' separate segments; "" and "." are dropped, ".." is kept; joined behind one '/'.
std::string asset_key(std::string_view path);
// Percent-decoding; a '%' not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);
// The type from the extension table ("text/html" for anything it does not list).
std::string_view extension_content_type(std::string_view path);
// The type a file is served as: ".svg" by extension; else a recognised signature of the
// bytes (other than plain text); else the extension table.
std::string_view content_type_of(std::string_view path, std::span<const std::uint8_t> bytes);
// The type a known file signature gives, or "" when none matches.
std::string_view sniff_content_type(std::span<const std::uint8_t> bytes);

}  // namespace tessaly::shell
