// The serial rule: whether a text holds a controller's board serial, and the one form in
// which the program shows, compares and sends it. The scan applies it to a device's raw
// serial, the warranty lookup to its argument.
//
// Pure functions over bytes; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The serial in plain form ('A'-'Z', '0'-'9', '-') or decoded from its hexadecimal form
// (ASCII letters of either case and digits), 12 to 32 bytes; nullopt when the text holds
// none. Not idempotent: a decoded serial may change when the rule runs on it again.
std::optional<std::string> normalize_serial(std::string_view text);

// The two hexadecimal digits at `position` and `position + 1`, the first the high one.
// REQUIRES: both are '0'-'9' or 'A'-'F' (upper case).
std::uint8_t decode_hex_pair(std::string_view text, std::size_t position);

// `text` without the Unicode White_Space characters at either end (UTF-8 encoded).
std::string_view trim_unicode_whitespace(std::string_view text);

// `text` with 'a'-'z' turned into 'A'-'Z' and every other byte unchanged.
std::string ascii_upper(std::string_view text);

}  // namespace tessaly
