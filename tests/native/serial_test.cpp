/*
 * Tests normalize_serial on a table of inputs. It trims Unicode White_Space and surrounding
 * quotes, upper-cases the text, and accepts 12 to 32 letters, digits and '-'. A run of 24 to 64
 * hex digits whose pairs decode to letters and digits is replaced by the decoded text, whose case
 * is kept. Other hex runs stand as plain serials if they fit those bounds. Three helpers,
 * decode_hex_pair and trim_unicode_whitespace among them, are checked on their own.
 */
#include "lib/serial.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessaly {
namespace {

struct Case {
  std::string input;
  std::optional<std::string> serial;
};

TEST(NormalizeSerial, Table) {
  // Whitespace inside quotes is not trimmed again, so "\" ABCDEFGH1234 \"" fails, and 40 zeros
  // fail both as hex and as a plain serial, being longer than 32.
  const Case cases[] = {
      {"  \"abcd-1234-efgh\"  ", "ABCD-1234-EFGH"},
      {"303132333435363738394142", "0123456789AB"},
      {"3039373130303437323430303338", "09710047240038"},
      {"616263646566676869707172", "abcdefghipqr"},
      {"6162636465666768697071", "6162636465666768697071"},  // 22 digits: too short to decode
      {std::string(24, '0'), std::string(24, '0')},
      {std::string(40, '0'), std::nullopt},
      {"3031323334353637383941424", "3031323334353637383941424"},  // 25 digits
      {"\"\"ABCDEFGH1234\"\"", "ABCDEFGH1234"},
      {"\" ABCDEFGH1234 \"", std::nullopt},
      {"\"\"\"", std::nullopt},
      {"\u3000ABCDEFGH1234\u3000", "ABCDEFGH1234"},
      {"\t\n\v\f\r \u0085\u00A0\u1680ABCDEFGH1234\u2000\u2005\u200A\u2028\u2029\u202F\u205F",
       "ABCDEFGH1234"},
      {"\u200BABCDEFGH1234", std::nullopt},  // zero-width space is not White_Space
      {"ABCD 1234 EFGH", std::nullopt},
      {"ABCD_1234_EFGH", std::nullopt},
      {"\u00C4BCDEFGH1234", std::nullopt},
      {"ABCDEFGHIJK", std::nullopt},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {std::string(32, 'Z'), std::string(32, 'Z')},
      {std::string(33, 'Z'), std::nullopt},
      {"0000", std::nullopt},
      {"1", std::nullopt},
      {"", std::nullopt},
      // 64 hexadecimal digits decode to 32 characters; 66 are too many.
      {std::string(32 * 2, '4').replace(0, 2, "61"), "a" + std::string(31, 'D')},
      {std::string(33 * 2, '4'), std::nullopt},
      // lower-case hexadecimal is upper-cased before it is decoded
      {"6a6b6c6d6e6f707172737475", "jklmnopqrstu"},
      // a decoded byte outside letters and digits: the digits stand as a plain serial
      {"2D2D2D2D2D2D2D2D2D2D2D2D", "2D2D2D2D2D2D2D2D2D2D2D2D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_serial(c.input), c.serial) << "input: \"" << c.input << "\"";
  }
}

// A second pass upper-cases a decoded lower-case result and decodes a result that is itself hex;
// plain results stay as they are.
TEST(NormalizeSerial, AppliedAgainOnlyChangesLowerCaseAndHexadecimalResults) {
  struct Pair {
    std::string input, once, twice;
  };
  const Pair pairs[] = {
      {"616263646566676869707172", "abcdefghipqr", "ABCDEFGHIPQR"},
      {"333033313332333333343335333633373338333934313432", "303132333435363738394142",
       "0123456789AB"},
      {"abcd-1234-efgh", "ABCD-1234-EFGH", "ABCD-1234-EFGH"},
      {"303132333435363738394142", "0123456789AB", "0123456789AB"},
  };
  for (const auto& p : pairs) {
    const auto once = normalize_serial(p.input);
    ASSERT_EQ(once, p.once) << p.input;
    EXPECT_EQ(normalize_serial(*once), p.twice) << p.input;
  }
}

// Reads the two characters at the given index: "x0FF" at 1 reads "0F".
TEST(DecodeHexPair, HighDigitFirst) {
  EXPECT_EQ(decode_hex_pair("3A", 0), 0x3A);
  EXPECT_EQ(decode_hex_pair("x0FF", 1), 0x0F);
  EXPECT_EQ(decode_hex_pair("A0", 0), 0xA0);
}

TEST(TrimUnicodeWhitespace, KeepsInnerSpaceAndOtherCharacters) {
  // Only the ends are trimmed, so the U+00A0 between the letters stays.
  EXPECT_EQ(trim_unicode_whitespace("\u3000 a \u00A0b\u2029\n"), "a \u00A0b");
  EXPECT_EQ(trim_unicode_whitespace(" \u2000 "), "");
  EXPECT_EQ(trim_unicode_whitespace("\xC2"), "\xC2");  // a cut sequence is not whitespace
}

}  // namespace
}  // namespace tessaly
