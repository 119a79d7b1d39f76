#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessaly::base {
namespace {

// Every invalid sequence becomes one U+FFFD per maximal invalid subpart; valid text passes
// through unchanged. The device output and the request paths both go through this one
// decoder.
TEST(Utf8Lossy, EachMaximalInvalidPartIsOneReplacement) {
  const std::string r = "\uFFFD";
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
      {"\u4E2D\U0001F3AE", "\u4E2D\U0001F3AE"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\x80", r},          // a lone continuation
      {"\x80\x80", r + r},  // lone continuations, one each
      {"\xC3", r},          // cut at the end
      {"\xE2\x82", r},      // a cut three-byte start is one
      {"\xE4\xB8", r},
      {"\xE2\x82x", r + "x"},
      {"\xF0\x9F\x8E"
       "A",
       r + "A"},                               // a cut four-byte start is one
      {"\xC0\xAF", r + r},                     // overlong: no valid start at all
      {"\xED\xA0\x80", r + r + r},             // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},     // above U+10FFFF
      {"\xE4\xB8\xE4\xB8\xAD", r + "\u4E2D"},  // the bad byte starts the next one
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.text;
}

}  // namespace
}  // namespace tessaly::base
