/*
 * Implements the serial rule. normalize_serial trims Unicode whitespace and surrounding quotes and
 * upper-cases ASCII letters. It then tries the hexadecimal form before the plain form. The
 * trimming helpers match against a table of whitespace encodings, and the hex helpers accept
 * upper-case digits only.
 */
#include "lib/serial.hpp"

#include <algorithm>
#include <array>

namespace tessaly {
namespace {

// Every White_Space character of Unicode, as UTF-8.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// Returns the size of the table entry that begins text, or 0 when none does;
// trim_unicode_whitespace repeats the call until it gets 0.
std::size_t leading_space(std::string_view text) {
  for (auto space : kWhiteSpace) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t trailing_space(std::string_view text) {
  for (auto space : kWhiteSpace) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

bool is_upper_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Gives correct values only for '0'-'9' and 'A'-'F'; decode_hex_form checks every byte before
// calling.
int hex_value(char c) { return is_digit(c) ? c - '0' : c - 'A' + 10; }

// The hexadecimal form decoded, when its bytes spell ASCII letters and digits only.
std::optional<std::string> decode_hex_form(std::string_view n) {
  // 24 to 64 hex digits decode to 12 to 32 bytes, the same length range as the plain form.
  if (n.size() < 24 || n.size() > 64 || n.size() % 2 != 0) return std::nullopt;
  if (!std::ranges::all_of(n, is_upper_hex_digit)) return std::nullopt;
  std::string decoded;
  decoded.reserve(n.size() / 2);
  for (std::size_t i = 0; i < n.size(); i += 2) {
    // For example, the pair "41" gives 4 * 16 + 1 = 65. Decoded letters may be lower case, because
    // upper-casing ran before decoding; this is why a second run of the rule can change a decoded
    // serial.
    const char c = static_cast<char>(decode_hex_pair(n, i));
    if (!is_digit(c) && !is_upper(c) && !is_lower(c)) return std::nullopt;
    decoded.push_back(c);
  }
  return decoded;
}

bool is_plain_form(std::string_view n) {
  return n.size() >= 12 && n.size() <= 32 &&
         std::ranges::all_of(n, [](char c) { return is_upper(c) || is_digit(c) || c == '-'; });
}

}  // namespace

// Strips repeatedly, so several stacked whitespace characters at either end are all removed.
std::string_view trim_unicode_whitespace(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (is_lower(c)) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::uint8_t decode_hex_pair(std::string_view text, std::size_t position) {
  return static_cast<std::uint8_t>(hex_value(text[position]) * 16 + hex_value(text[position + 1]));
}

std::optional<std::string> normalize_serial(std::string_view text) {
  std::string_view unquoted = trim_unicode_whitespace(text);
  while (unquoted.starts_with('"')) unquoted.remove_prefix(1);
  while (unquoted.ends_with('"')) unquoted.remove_suffix(1);
  std::string n = ascii_upper(unquoted);
  // The hexadecimal form wins when both forms fit. For example, "303132333435363738394142" (24
  // digits) is a valid plain serial but is returned decoded as "0123456789AB".
  if (auto decoded = decode_hex_form(n)) return decoded;
  if (is_plain_form(n)) return n;
  return std::nullopt;
}

}  // namespace tessaly
