/*
 * Maps a request path to a stored page file and the headers it is sent with. serve_asset
 * normalises the path with requested_path, turns each candidate into a key with asset_key, and
 * takes the body from the first key the provider finds. content_type_of then picks the type: by
 * extension for SVG, otherwise by sniffing the bytes' leading signature, otherwise from the
 * extension table. The helpers share no state, so each call stands on its own.
 */
#include "shell/asset_server.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/utf8.hpp"

namespace tessaly::shell {
namespace {

// Gives the value of one hexadecimal digit in either case, or -1; percent_decode uses the -1 to
// leave a sequence undecoded.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the bytes are folded to upper case, so upper_prefix must already be upper case; bytes
// outside a-z are compared as they are.
bool starts_with_ci(std::span<const std::uint8_t> bytes, std::string_view upper_prefix) {
  if (bytes.size() < upper_prefix.size()) return false;
  for (std::size_t i = 0; i < upper_prefix.size(); ++i) {
    auto c = static_cast<char>(bytes[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper_prefix[i]) return false;
  }
  return true;
}

// The size check comes first and keeps std::equal inside the span; for example, a 4-byte prefix at
// offset 8 needs at least 12 bytes.
bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix,
                 std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Copies a literal's characters without the terminating NUL, so sig("BM") holds two bytes.
template <std::size_t N>
constexpr std::array<std::uint8_t, N - 1> sig(const char (&s)[N]) {
  std::array<std::uint8_t, N - 1> out{};
  for (std::size_t i = 0; i + 1 < N; ++i) out[i] = static_cast<std::uint8_t>(s[i]);
  return out;
}

// Leading whitespace is skipped, then an opening must match case-insensitively and be followed by
// '>' or a space; an opening that fills the rest exactly has no next byte and does not count.
bool is_html(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\f' ||
                              bytes[i] == '\r' || bytes[i] == ' '))
    ++i;
  const auto rest = bytes.subspan(i);
  static constexpr std::string_view kOpenings[] = {"<!DOCTYPE HTML",
                                                   "<HTML",
                                                   "<HEAD",
                                                   "<SCRIPT",
                                                   "<IFRAME",
                                                   "<H1",
                                                   "<DIV",
                                                   "<FONT",
                                                   "<TABLE",
                                                   "<A",
                                                   "<STYLE",
                                                   "<TITLE",
                                                   "<B",
                                                   "<BODY",
                                                   "<BR",
                                                   "<P",
                                                   "<!--"};
  for (std::string_view o : kOpenings) {
    // For "<br>", the "<B" entry matches but is followed by 'r', so the loop goes on until "<BR"
    // matches with '>' next.
    if (!starts_with_ci(rest, o) || rest.size() == o.size()) continue;
    const std::uint8_t next = rest[o.size()];
    if (next == '>' || next == ' ') return true;
  }
  return false;
}

}  // namespace

// "a%20b" becomes "a b", while "%zz" and a trailing "%4" stay as they are; decoded bytes may form
// invalid UTF-8.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The cut at '?' or '#' happens before decoding, so "%3F" stays in the path, and a decoded "%2F"
// later acts as a separator in asset_key. Example: "/docs/a%20b/?x=1" gives "docs/a b".
std::string requested_path(std::string_view request_path) {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = base::utf8_lossy(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// Because start moves one past each separator and the loop runs while start <= size, the last
// segment is also visited. Example: "a//./b\c" gives "/a/b/c", and a path made only of separators
// gives "/".
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key.push_back('/');
      key.append(segment);
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

// Matching is case-sensitive on the text after the last dot, or on the whole path when there is no
// dot, so "style.CSS" gets the "text/html" default.
std::string_view extension_content_type(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row kTable[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const Row& r : kTable)
    if (r.ext == ext) return r.type;
  return "text/html";
}

// Signatures are tried in table order and the first match wins; HTML is checked only after every
// binary signature has failed.
std::string_view sniff_content_type(std::span<const std::uint8_t> bytes) {
  struct Signature {
    std::span<const std::uint8_t> magic;
    std::size_t offset;
    std::string_view type;
  };
  static constexpr auto kPng = sig("\x89PNG\r\n\x1a\n");
  static constexpr auto kJpeg = sig("\xFF\xD8\xFF");
  static constexpr auto kGif87 = sig("GIF87a");
  static constexpr auto kGif89 = sig("GIF89a");
  static constexpr auto kRiff = sig("RIFF");
  static constexpr auto kWebp = sig("WEBP");
  static constexpr auto kBmp = sig("BM");
  static constexpr std::array<std::uint8_t, 4> kIco = {0, 0, 1, 0};
  static constexpr auto kPdf = sig("%PDF");
  static constexpr auto kWoff = sig("wOFF");
  static constexpr auto kWoff2 = sig("wOF2");
  static constexpr std::array<std::uint8_t, 5> kTtf = {0, 1, 0, 0, 0};
  static constexpr auto kOtf = sig("OTTO");
  static constexpr std::array<std::uint8_t, 4> kWasm = {0, 'a', 's', 'm'};
  static constexpr auto kXml = sig("<?xml");
  static const Signature kSignatures[] = {
      {kPng, 0, "image/png"},       {kJpeg, 0, "image/jpeg"}, {kGif87, 0, "image/gif"},
      {kGif89, 0, "image/gif"},     {kBmp, 0, "image/bmp"},   {kIco, 0, "image/vnd.microsoft.icon"},
      {kPdf, 0, "application/pdf"}, {kWoff, 0, "font/woff"},  {kWoff2, 0, "font/woff2"},
      {kTtf, 0, "font/ttf"},        {kOtf, 0, "font/otf"},    {kWasm, 0, "application/wasm"},
      {kXml, 0, "text/xml"},
  };
  // WebP needs one prefix at the start and another at offset 8, which a single table row cannot
  // express, so it is tested here.
  if (starts_with(bytes, kRiff) && starts_with(bytes, kWebp, 8)) return "image/webp";
  for (const Signature& s : kSignatures)
    if (starts_with(bytes, s.magic, s.offset)) return s.type;
  if (is_html(bytes)) return "text/html";
  return {};
}

// An .svg file is typed by extension without looking at its bytes. For other files a sniffed type
// beats the extension, so PNG bytes stored as "logo.txt" are served as image/png.
std::string_view content_type_of(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (path.ends_with(".svg")) return extension_content_type(path);
  const std::string_view sniffed = sniff_content_type(bytes);
  if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  return extension_content_type(path);
}

// A request for "docs" can be answered by "docs.html" or "docs/index.html", and any path that
// matches nothing falls back to "index.html". Every candidate goes through asset_key, so all four
// are normalised the same way.
AssetResponse serve_asset(const AssetProvider& assets, std::string_view request_path,
                          std::string_view page_origin) {
  const std::string path = requested_path(request_path);
  const std::string tries[] = {path, path + ".html", path + "/index.html", "index.html"};
  AssetResponse response;
  for (const std::string& t : tries) {
    if (auto bytes = assets.lookup_asset(asset_key(t))) {
      response.body = std::move(*bytes);
      response.found = true;
      break;
    }
  }
  if (!response.found) return response;
  // The type comes from the requested path, not from the candidate that matched. For "docs" served
  // from "docs.html" there is no listed extension, so the type is sniffed or falls to the
  // "text/html" default.
  response.content_type = std::string(content_type_of(path, response.body));
  response.headers = {{"Content-Type", response.content_type},
                      {"Access-Control-Allow-Origin", std::string(page_origin)}};
  return response;
}

AssetResponse serve_asset(const AssetProvider& assets, std::string_view request_path) {
  return serve_asset(assets, request_path, "*");
}

}  // namespace tessaly::shell
