/*
 * Tests how files are served from an asset table. serve_asset takes the raw request from the web
 * view, turns it into a key through requested_path and asset_key, asks the provider for that key
 * and its fallbacks, and labels the bytes with content_type_of. The fixture table is generated
 * from a small built page, so expected bodies are read back from the same files on disk. A
 * recording provider exposes the exact order of keys tried. The last test repeats the main checks
 * over the table embedded in the executable.
 */
#include "shell/asset_server.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>

#include "app/embedded_assets.hpp"

namespace tessaly::test {
// Generated at build time from tests/fixtures/assets/dist, exactly as the page's table is.
shell::AssetTable fixture_asset_table();
}  // namespace tessaly::test

namespace tessaly::shell {
namespace {

// Reads the whole file as bytes. A missing file gives an empty vector, which is why the page body
// is asserted to be non-empty before use.
std::vector<std::uint8_t> fixture_file(const std::string& rel) {
  std::ifstream in(TESSALY_SOURCE_DIR "/tests/fixtures/assets/dist/" + rel, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ServeAsset, CompiledTableServesThePageAndItsFiles) {
  const TableAssetProvider provider(test::fixture_asset_table());
  // The fixture page consists of exactly four files: the page, one script, one style sheet and an
  // icon.
  ASSERT_EQ(provider.list_assets().size(), 4u);
  const auto page = fixture_file("index.html");
  const auto script = fixture_file("assets/index-C0ffee12.js");
  const auto style = fixture_file("assets/index-Bead0042.css");
  const auto icon = fixture_file("favicon.svg");
  ASSERT_FALSE(page.empty());
  // Each request must resolve. Missing files and paths climbing above the root fall back to the
  // page rather than failing, and query strings, fragments, percent escapes and backslashes are
  // all resolved before the lookup.
  struct Case {
    std::string_view request;
    const std::vector<std::uint8_t>& body;
    std::string_view type;
  } cases[] = {
      {"/", page, "text/html"},
      {"", page, "text/html"},
      {"/index.html", page, "text/html"},
      {"/index.html/", page, "text/html"},
      {"/%69ndex.html", page, "text/html"},
      {"/index", page, "text/html"},
      {"/index.html?x=1#top", page, "text/html"},
      {"/assets/missing.js", page, "text/html"},
      {"/../index.html", page, "text/html"},
      {"/assets/index-C0ffee12.js", script, "text/javascript"},
      {"/assets/index-C0ffee12.js?v=2", script, "text/javascript"},
      {"/assets\\index-C0ffee12.js", script, "text/javascript"},
      {"/./assets//index-Bead0042.css#a", style, "text/css"},
      {"/favicon.svg", icon, "image/svg+xml"},
  };
  for (const Case& c : cases) {
    // The third argument is the origin echoed back in the Access-Control-Allow-Origin header.
    const AssetResponse r = serve_asset(provider, c.request, "tessaly://localhost");
    ASSERT_TRUE(r.found) << c.request;
    EXPECT_EQ(r.body, c.body) << c.request;
    EXPECT_EQ(r.content_type, c.type) << c.request;
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", std::string(c.type)},
        {"Access-Control-Allow-Origin", "tessaly://localhost"}};
    // The headers are compared as an ordered list, so Content-Type must come before the origin
    // header.
    EXPECT_EQ(r.headers, headers) << c.request;
  }
}

// Request paths come from the web view: any bytes must give the page or a stored file.
TEST(ServeAsset, ArbitraryRequestPathsAlwaysGetAFile) {
  const TableAssetProvider provider(test::fixture_asset_table());
  // A fixed seed makes every run produce the same 5000 requests, so a failure can be reproduced.
  std::mt19937 rng(2024);
  static constexpr std::string_view kPieces[] = {
      "/", "\\", ".",     "..",    "%",      "%2",       "%2F",      "%C3", "%ff",
      "?", "#",  "index", ".html", "assets", "\xC3\xA9", "\xF0\x9F", "%00", "a"};
  for (int i = 0; i < 5000; ++i) {
    std::string request;
    // Each request has between 0 and 7 pieces, so the empty request is among the cases.
    const int n = static_cast<int>(rng() % 8);
    for (int j = 0; j < n; ++j) {
      // One piece in four is a random byte, which can be NUL or part of invalid UTF-8.
      if (rng() % 4 == 0) {
        request += static_cast<char>(rng() % 256);
      } else {
        request += kPieces[rng() % std::size(kPieces)];
      }
    }
    const AssetResponse r = serve_asset(provider, request);
    // found must hold for any input because /index.html is the last fallback and the fixture
    // stores it.
    ASSERT_TRUE(r.found) << testing::PrintToString(request);
    ASSERT_EQ(r.headers.size(), 2u);
  }
}

// Records which keys the serving path asks for, and answers for the ones it holds.
class RecordingProvider : public AssetProvider {
 public:
  std::map<std::string, std::string> files;
  // mutable because lookup_asset is const but must still record each key it is asked for.
  mutable std::vector<std::string> asked;
  void prepare_assets() override {}
  std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key) const override {
    asked.emplace_back(key);
    const auto it = files.find(std::string(key));
    // Returning nullopt for a missing key lets the serving path move on to its next candidate.
    if (it == files.end()) return std::nullopt;
    return bytes_of(it->second);
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets()
      const override {
    return {};
  }
  std::vector<PageHash> hashes_for_page(std::string_view) const override { return {}; }
};

TEST(ServeAsset, TriesThePathThenHtmlThenIndexThenThePage) {
  RecordingProvider p;
  p.files = {{"/index.html", "<html>"}, {"/guide/index.html", "<p>guide</p>"}};
  // None of the first three candidates exist, so the fourth key asked for is the page itself.
  serve_asset(p, "/about");
  EXPECT_EQ(p.asked, (std::vector<std::string>{"/about", "/about.html", "/about/index.html",
                                               "/index.html"}));
  p.asked.clear();
  // The trailing slash is dropped before the first try, and the search stops at /guide/index.html,
  // the first key that exists.
  const auto guide = serve_asset(p, "/guide/");
  EXPECT_EQ(p.asked, (std::vector<std::string>{"/guide", "/guide.html", "/guide/index.html"}));
  EXPECT_EQ(guide.body, bytes_of("<p>guide</p>"));
  // The type follows the requested path and the served bytes, not the fallback's name.
  EXPECT_EQ(guide.content_type, "text/html");
  p.asked.clear();
  serve_asset(p, "/");
  // A bare / goes straight to /index.html with a single lookup.
  EXPECT_EQ(p.asked, (std::vector<std::string>{"/index.html"}));

  // With no page to fall back to, nothing is found and no headers are produced.
  RecordingProvider none;
  const auto r = serve_asset(none, "/x.js");
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.headers.empty());
  // Without an origin argument the response allows any origin, written as *.
  EXPECT_EQ(serve_asset(p, "/a").headers.back(),
            (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "*"}));
}

// Pairs of stages. requested_path strips one leading slash, cuts at the first ? or #, decodes
// valid percent escapes and trims one trailing slash. asset_key then turns backslashes into
// slashes, drops . and empty segments, keeps .. and adds a leading slash.
TEST(ServingSteps, RequestPathsAndKeys) {
  struct Case {
    std::string_view request, path, key;
  } cases[] = {
      {"", "index.html", "/index.html"},
      {"/", "index.html", "/index.html"},
      {"?q", "index.html", "/index.html"},
      {"/index.html/", "index.html", "/index.html"},
      {"/a//", "a/", "/a"},
      {"/%69ndex.html", "index.html", "/index.html"},
      {"/a%2Fb", "a/b", "/a/b"},
      {"/a%2", "a%2", "/a%2"},
      {"/%zz", "%zz", "/%zz"},
      {"/%ff.js", "\xEF\xBF\xBD.js", "/\xEF\xBF\xBD.js"},
      {"/x#frag?no", "x", "/x"},
      {"//double", "/double", "/double"},
      {"/./a/../b", "./a/../b", "/a/../b"},
      {"/a\\b\\.\\c", "a\\b\\.\\c", "/a/b/c"},
      {"/%2F", "/", "/"},
  };
  // For example, /%2F leaves %2F after the slash is stripped, which decodes to / and so is not
  // replaced by index.html. Its key is therefore /, and the requested file is not the page.
  for (const Case& c : cases) {
    EXPECT_EQ(requested_path(c.request), c.path) << c.request;
    EXPECT_EQ(asset_key(requested_path(c.request)), c.key) << c.request;
  }
}

TEST(ServingSteps, ContentTypes) {
  const auto html = bytes_of("  \n<!DOCTYPE html><html>");
  const auto text = bytes_of("just words");
  const auto png = bytes_of("\x89PNG\r\n\x1a\n....");
  // Extensions match only in lower case, and an unknown or missing extension gives text/html.
  // Sniffed bytes override the extension: HTML content wins over .js and .txt but not over .svg,
  // and a PNG signature wins over .json.
  struct Case {
    std::string_view path;
    const std::vector<std::uint8_t>& bytes;
    std::string_view type;
  } cases[] = {
      {"a.css", text, "text/css"},
      {"a.less", text, "text/css"},
      {"a.sass", text, "text/css"},
      {"a.styl", text, "text/css"},
      {"a.csv", text, "text/csv"},
      {"a.html", text, "text/html"},
      {"a.ico", text, "image/vnd.microsoft.icon"},
      {"a.js", text, "text/javascript"},
      {"a.mjs", text, "text/javascript"},
      {"a.json", text, "application/json"},
      {"a.jsonld", text, "application/ld+json"},
      {"a.mp4", text, "video/mp4"},
      {"a.bin", text, "application/octet-stream"},
      {"a.rtf", text, "application/rtf"},
      {"a.svg", text, "image/svg+xml"},
      {"a.txt", text, "text/plain"},
      {"a.JS", text, "text/html"},
      {"a.wasm", text, "text/html"},
      {"noext", text, "text/html"},
      {"a.js", html, "text/html"},
      {"a.svg", html, "image/svg+xml"},
      {"a.json", png, "image/png"},
      {"a.txt", html, "text/html"},
  };
  // content_type_of receives both the path and the bytes, so a case can test the extension, the
  // sniffer or which of the two wins.
  for (const Case& c : cases) EXPECT_EQ(content_type_of(c.path, c.bytes), c.type) << c.path;

  // An empty type means the sniffer recognised nothing. Leading whitespace is skipped and tags are
  // matched without regard to case, but a tag must be closed by > or a space, so <html and
  // <!DOCTYPE HTML with nothing after them give no type.
  struct Sniff {
    std::string_view bytes, type;
  } sniffs[] = {
      {"<!doctype html>", "text/html"},
      {"\t<HTML lang=x>", "text/html"},
      {"<p>x</p>", "text/html"},
      {"<!-- c -->", "text/html"},
      {"<pre>", ""},
      {"<html", ""},
      {"<!DOCTYPE HTML", ""},
      {"x<html>", ""},
      {"GIF89a", "image/gif"},
      {"<?xml version", "text/xml"},
  };
  for (const Sniff& s : sniffs) EXPECT_EQ(sniff_content_type(bytes_of(s.bytes)), s.type) << s.bytes;
}

}  // namespace
}  // namespace tessaly::shell

namespace tessaly::shell {
namespace {

// The table generated from the page build itself, as the executable carries it.
TEST(EmbeddedPage, ServesThePageItsScriptStyleAndFavicon) {
  // The same serving checks run on the table built into the executable, whose file names carry
  // build-dependent hashes and are discovered from the listing.
  const TableAssetProvider provider(embedded_asset_table());
  std::map<std::string, std::string> kinds;  // extension → a stored path
  for (const auto& [path, stream] : provider.list_assets()) {
    ASSERT_FALSE(stream.empty()) << path;
    EXPECT_EQ(stream[0] & 0x0f, 0x0b) << path << ": 22-bit window";
    EXPECT_TRUE(provider.lookup_asset(path)) << path << " does not decode";
    const std::string p(path);
    // Keyed by the text after the last dot; when several paths share an extension, the one listed
    // last is kept.
    kinds[p.substr(p.rfind('.') + 1)] = p;
  }
  ASSERT_TRUE(kinds.contains("js") && kinds.contains("css") && kinds.contains("svg"));
  EXPECT_TRUE(kinds["js"].starts_with("/assets/"));
  EXPECT_TRUE(kinds["css"].starts_with("/assets/"));
  struct Case {
    std::string request, type;
  } cases[] = {{"/", "text/html"},
               {"/index.html", "text/html"},
               {"/assets/missing.js", "text/html"},
               {kinds["js"], "text/javascript"},
               {kinds["css"], "text/css"},
               {kinds["svg"], "image/svg+xml"}};
  for (const Case& c : cases) {
    const AssetResponse r = serve_asset(provider, c.request, "tessaly://localhost");
    EXPECT_TRUE(r.found) << c.request;
    EXPECT_EQ(r.content_type, c.type) << c.request;
  }
  const auto hashes = provider.hashes_for_page("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, PageHash::Kind::script);
  // 53 characters are the 8-character prefix 'sha256-, 44 base64 characters for a 32-byte digest
  // and the closing quote.
  EXPECT_EQ(hashes[0].source.size(), 53u);
  EXPECT_TRUE(hashes[0].source.starts_with("'sha256-"));
}

}  // namespace
}  // namespace tessaly::shell
