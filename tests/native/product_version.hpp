// The product's version as the tests expect it, written here once rather than read from
// app/product.hpp: the program takes that header from project(VERSION), so a test comparing
// with it would pass whatever the version. Also as numbers, for the tests that see the
// version in a form of its own: the package information's semantic version, the Windows
// version block's fixed part.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaly::test {

inline constexpr std::string_view kProductVersionText = "0.3.0";

struct VersionNumbers {
  std::uint64_t major = 0, minor = 0, patch = 0;
};

// "MAJOR.MINOR.PATCH" in decimal; any other form does not compile where a constant is needed.
constexpr VersionNumbers version_numbers(std::string_view text) {
  std::uint64_t parts[3] = {};
  std::size_t part = 0;
  bool digits = false;
  for (char c : text) {
    if (c == '.' && digits && part < 2) {
      ++part;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + static_cast<std::uint64_t>(c - '0');
      digits = true;
    } else {
      throw "not a MAJOR.MINOR.PATCH version";
    }
  }
  if (part != 2 || !digits) throw "not a MAJOR.MINOR.PATCH version";
  return {parts[0], parts[1], parts[2]};
}

inline constexpr VersionNumbers kProductVersion = version_numbers(kProductVersionText);

}  // namespace tessaly::test
