/*
 * Decodes a byte string as UTF-8. Each valid sequence is copied through unchanged. Each maximal
 * invalid subpart becomes one replacement sequence. ASCII bytes are copied one at a time.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace tessaly::base {

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = at(i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte (which rules out
    // overlong forms, surrogates and values above U+10FFFF).
    std::size_t len = 0;
    // The second byte's allowed range narrows only for E0, ED, F0 and F4. For example, E0 80 gets
    // lo A0, so 80 fails at once; good stays 1 and one replacement covers only E0. The lone 80
    // then has len 0 and gets its own replacement.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    // A lead byte that matched no range (a continuation byte, C0, C1, F5 to FF) has len 0 and good
    // 0, so it is replaced alone.
    std::size_t good = len == 0 ? 0 : 1;
    while (good > 0 && good < len && i + good < bytes.size()) {
      const std::uint8_t c = at(i + good);
      const std::uint8_t min = good == 1 ? lo : 0x80;
      const std::uint8_t max = good == 1 ? hi : 0xBF;
      if (c < min || c > max) break;
      ++good;
    }
    if (len != 0 && good == len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      // Skipping good bytes treats the lead and its accepted continuations as one subpart. For
      // example, E2 82 41 gives one replacement and then 'A', and E2 82 at the end of the input
      // gives one replacement.
      i += good == 0 ? 1 : good;
    }
  }
  return out;
}

}  // namespace tessaly::base
