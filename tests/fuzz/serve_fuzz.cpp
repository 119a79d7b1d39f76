// Request paths of any bytes through the serving path, against the table generated from the
// stand-in page (tests/fixtures/assets/dist). Every request under the origin must be
// answered from the table: the file its key names, or else the page; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "shell/asset_server.hpp"
#include "shell/asset_table.hpp"

namespace tessaly::test {
// Generated at build time from tests/fixtures/assets/dist.
shell::AssetTable fixture_asset_table();
}  // namespace tessaly::test

namespace {

using tessaly::shell::AssetResponse;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kOrigin = "tessaly://localhost";

void require(bool condition) {
  if (!condition) std::abort();
}

struct Fixture {
  tessaly::shell::TableAssetProvider provider{tessaly::test::fixture_asset_table()};
  std::map<std::string, Bytes, std::less<>> files;  // key → decoded bytes
  const Bytes* page = nullptr;
  const Bytes* icon = nullptr;

  Fixture() {
    for (const auto& [path, stream] : provider.list_assets()) {
      auto bytes = tessaly::shell::decode_brotli(stream);
      require(bytes.has_value());
      files.emplace(path, std::move(*bytes));
    }
    require(files.size() == 4);
    page = &files.at("/index.html");
    icon = &files.at("/favicon.svg");
    // What the type checks below rely on: the page and the icon look like HTML (the icon
    // opens with a comment), the script and the stylesheet like nothing.
    for (const auto& [key, bytes] : files) {
      const bool html_like = &bytes == page || &bytes == icon;
      require(tessaly::shell::sniff_content_type(bytes) == (html_like ? "text/html" : ""));
    }
  }
};

const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

// A key as the serving path makes it: one leading '/', no empty or "." segment, no
// backslash, no trailing '/' (except the key "/").
bool is_key(std::string_view key) {
  if (key == "/") return true;
  if (!key.starts_with('/') || key.ends_with('/') || key.find('\\') != std::string_view::npos)
    return false;
  const std::string with_end = std::string(key) + "/";
  return with_end.find("//") == std::string::npos && with_end.find("/./") == std::string::npos;
}

bool is_table_type(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"text/css",
                                                "text/csv",
                                                "text/html",
                                                "image/vnd.microsoft.icon",
                                                "text/javascript",
                                                "application/json",
                                                "application/ld+json",
                                                "video/mp4",
                                                "application/octet-stream",
                                                "application/rtf",
                                                "image/svg+xml",
                                                "text/plain"};
  for (std::string_view t : kTypes)
    if (t == type) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  const std::string_view request(reinterpret_cast<const char*>(data), size);

  const std::string path = tessaly::shell::requested_path(request);
  require(tessaly::base::utf8_lossy(path) == path);
  const std::string key = tessaly::shell::asset_key(path);
  require(is_key(key));
  require(tessaly::shell::percent_decode(request).size() <= request.size());

  // The table finds exactly its own keys, whatever bytes the key holds.
  const auto direct = f.provider.lookup_asset(request);
  const auto stored = f.files.find(request);
  require(direct.has_value() == (stored != f.files.end()));
  if (direct) require(*direct == stored->second);

  const AssetResponse r = tessaly::shell::serve_asset(f.provider, request, kOrigin);
  require(r.found);
  // Only the page ends in ".html", so no fallback can name another file: a key that names
  // no file gets the page.
  const auto named = f.files.find(key);
  require(r.body == (named != f.files.end() ? named->second : *f.page));

  // The type follows the requested path, then the bytes, then the extension.
  const bool html_like = r.body == *f.page || r.body == *f.icon;
  if (path.ends_with(".svg")) {
    require(r.content_type == "image/svg+xml");
  } else if (html_like) {
    require(r.content_type == "text/html");
  } else {
    require(r.content_type == tessaly::shell::extension_content_type(path));
  }
  require(is_table_type(r.content_type));
  require(r.headers.size() == 2);
  require(r.headers[0].first == "Content-Type" && r.headers[0].second == r.content_type);
  require(r.headers[1].first == "Access-Control-Allow-Origin" && r.headers[1].second == kOrigin);
  return 0;
}
