/*
 * Parses semantic version strings into SemVer and URL strings into WebAddress, and formats a
 * WebAddress back into text. parse_semver reads the three core numbers with version_number, then
 * checks the optional pre-release and build parts with check_identifiers. parse_web_address splits
 * off scheme, fragment, query, authority and path in that order. It lower-cases scheme and host
 * and drops a port that equals the scheme's default; text() joins the parts again.
 */
#include "shell/context.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tessaly::shell {
namespace {

bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One number of the version core; consumes it from `rest`.
std::expected<std::uint64_t, std::string> version_number(std::string_view& rest,
                                                         std::string_view what) {
  // A number may start with '0' only if it is "0" itself, so "01" fails. from_chars reports values
  // above 2^64-1 as errors, and only the digits it read are removed from rest.
  std::size_t n = 0;
  while (n < rest.size() && is_digit(rest[n])) ++n;
  if (n == 0) {
    if (rest.empty())
      return std::unexpected("unexpected end of input while parsing " + std::string(what) +
                             " version number");
    return std::unexpected("unexpected character '" + std::string(1, rest[0]) + "' while parsing " +
                           std::string(what) + " version number");
  }
  if (n > 1 && rest[0] == '0')
    return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + n, value);
  if (ec != std::errc())
    return std::unexpected("value of " + std::string(what) + " version number exceeds u64::MAX");
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  return value;
}

// Every dot-separated identifier must be non-empty and made of ASCII letters, digits and '-'. With
// numeric_rule an all-digit identifier may not have a leading zero, so "alpha.01" fails as
// pre-release but passes as build metadata, while "01a" passes either way.
std::expected<void, std::string> check_identifiers(std::string_view ids, std::string_view what,
                                                   bool numeric_rule) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = std::min(ids.find('.', start), ids.size());
    const std::string_view id = ids.substr(start, dot - start);
    if (id.empty()) return std::unexpected("empty identifier segment in " + std::string(what));
    for (char c : id)
      if (!is_alnum(c) && c != '-')
        return std::unexpected("unexpected character '" + std::string(1, c) + "' in " +
                               std::string(what));
    if (numeric_rule && id.size() > 1 && id[0] == '0' &&
        std::all_of(id.begin(), id.end(), is_digit))
      return std::unexpected("invalid leading zero in " + std::string(what));
    if (dot == ids.size()) return {};
    start = dot + 1;
  }
}

bool special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::optional<std::uint16_t> default_port(std::string_view s) {
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  if (s == "ftp") return 21;
  return std::nullopt;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty string, expected a semver version");
  std::string_view rest = text;
  SemVer v;
  const char* names[] = {"major", "minor", "patch"};
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = version_number(rest, names[i]);
    if (!n) return std::unexpected(n.error());
    *parts[i] = *n;
    if (i < 2) {
      if (rest.empty() || rest[0] != '.') {
        if (rest.empty())
          return std::unexpected("unexpected end of input while parsing " +
                                 std::string(names[i + 1]) + " version number");
        return std::unexpected("unexpected character '" + std::string(1, rest[0]) + "' after " +
                               names[i] + " version number, expected '.'");
      }
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty() && rest[0] == '-') {
    rest.remove_prefix(1);
    // The pre-release part ends at the first '+'; an empty part, as in "1.2.3-+b", is rejected by
    // check_identifiers.
    const std::string_view pre = rest.substr(0, rest.find('+'));
    if (auto ok = check_identifiers(pre, "pre-release identifier", true); !ok)
      return std::unexpected(ok.error());
    v.pre = std::string(pre);
    rest.remove_prefix(pre.size());
  }
  if (!rest.empty() && rest[0] == '+') {
    rest.remove_prefix(1);
    if (auto ok = check_identifiers(rest, "build metadata", false); !ok)
      return std::unexpected(ok.error());
    v.build = std::string(rest);
    rest = {};
  }
  // This can only trigger when the character after the patch number is neither '-' nor '+', as
  // with "1.2.3x".
  if (!rest.empty())
    return std::unexpected("unexpected character '" + std::string(1, rest[0]) +
                           "' after patch version number");
  return v;
}

std::string WebAddress::text() const {
  std::string out = scheme + ":";
  if (!host.empty() || special_scheme(scheme)) {
    out += "//" + host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (!query.empty()) out += "?" + query;
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

std::expected<WebAddress, std::string> parse_web_address(std::string_view text) {
  // Control characters, space and DEL anywhere reject the text; nothing is trimmed first.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return std::unexpected("invalid character in URL");
  WebAddress a;
  const std::size_t colon = text.find(':');
  const bool scheme_ok =
      colon != std::string_view::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(text[0])) &&
      std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](char c) { return is_alnum(c) || c == '+' || c == '-' || c == '.'; });
  // Text without a valid scheme before its first ':', such as "/a", is rejected here.
  if (!scheme_ok) return std::unexpected("relative URL without a base");
  for (char c : text.substr(0, colon)) a.scheme += lower(c);
  std::string_view rest = text.substr(colon + 1);

  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    a.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    a.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  const bool special = special_scheme(a.scheme);
  if (rest.starts_with("//") || (special && rest.starts_with("\\\\"))) {
    rest.remove_prefix(2);
    const std::size_t end = std::min(rest.find_first_of("/\\"), rest.size());
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    // Userinfo up to the last '@' is discarded.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
      authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // The port colon is the last ':' with no ']' after it, so "[::1]:8080" has port 8080 while
    // "[::1]" has no port.
    if (const std::size_t c = authority.rfind(':');
        c != std::string_view::npos && authority.find(']', c) == std::string_view::npos) {
      host = authority.substr(0, c);
      const std::string_view port = authority.substr(c + 1);
      if (!port.empty()) {
        unsigned value = 0;
        const auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || p != port.data() + port.size() || value > 65535)
          return std::unexpected("invalid port number");
        if (value != default_port(a.scheme)) a.port = static_cast<std::uint16_t>(value);
      }
    }
    // Among the special schemes, only file may have an empty host.
    if (host.empty() && special && a.scheme != "file") return std::unexpected("empty host");
    if (host.starts_with('[') != host.ends_with(']'))
      return std::unexpected("invalid IPv6 address");
    for (char c : host)
      if (std::string_view("<>^|%\\/#?@").find(c) != std::string_view::npos)
        return std::unexpected("invalid domain character");
    for (char c : host) a.host += lower(c);
  } else if (special && a.scheme != "file") {
    return std::unexpected("empty host");
  }
  a.path = std::string(rest);
  if (special) {
    // For special schemes, backslashes in the path become '/', and an empty path becomes "/".
    std::replace(a.path.begin(), a.path.end(), '\\', '/');
    if (a.path.empty()) a.path = "/";
  }
  return a;
}

}  // namespace tessaly::shell
