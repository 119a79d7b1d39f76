#include "shell/siphash.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"

namespace tessaly::shell {
namespace {

// The 16 output bytes: both words little-endian, first word first.
std::string hex_of(const std::array<std::uint64_t, 2>& words) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint64_t w : words)
    for (int i = 0; i < 8; ++i) {
      const auto b = static_cast<unsigned>((w >> (8 * i)) & 0xff);
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  return out;
}

// Vectors written by tests/fixtures/assets/siphash_vectors.py, an implementation of its own;
// its 2-4 lines are the algorithm authors' published 128-bit vectors (key 00..0f, message
// 00..n-1).
TEST(SipHash, MatchesIndependentVectorsForBothRoundCounts) {
  std::ifstream in(TESSALY_SOURCE_DIR "/tests/fixtures/assets/siphash_vectors.txt");
  ASSERT_TRUE(in);
  std::uint8_t key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(i);
  std::uint64_t k0 = 0, k1 = 0;
  for (int i = 0; i < 8; ++i) {
    k0 |= std::uint64_t{key[i]} << (8 * i);
    k1 |= std::uint64_t{key[8 + i]} << (8 * i);
  }
  std::vector<std::uint8_t> message(64);
  for (int i = 0; i < 64; ++i) message[i] = static_cast<std::uint8_t>(i);

  std::string rounds, expected;
  std::size_t length = 0;
  int checked = 0;
  while (in >> rounds >> length >> expected) {
    const int c = rounds[0] - '0', d = rounds[2] - '0';
    const auto got = siphash_128(c, d, k0, k1, std::span(message.data(), length));
    EXPECT_EQ(hex_of(got), expected) << "SipHash-" << rounds << " of " << length << " bytes";
    if (c == 1) {
      EXPECT_EQ(got, siphash13_128(k0, k1, std::span(message.data(), length)));
    }
    ++checked;
  }
  EXPECT_EQ(checked, 128);
}

TEST(SipHash, PublishedFirstVectorOfTheTwoFourVariant) {
  // The empty message under key 00..0f, as printed in the algorithm's reference vectors.
  const auto got = siphash_128(2, 4, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, {});
  EXPECT_EQ(hex_of(got), "a3817f04ba25a8e66df67214c7550293");
}

TEST(SipHash, StringAndByteFormsAgree) {
  const std::string_view text = "/index.html";
  EXPECT_EQ(
      siphash13_128(0, 0x0159866cbc595e70ULL, text),
      siphash13_128(0, 0x0159866cbc595e70ULL,
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

// The index step with the example's numbers: (3 * f1 + 0 + f2) mod 2^32.
TEST(PerfectHash, ReductionWrapsAtThirtyTwoBits) {
  const std::uint32_t f1 = 0x479f7a8e, f2 = 0xcc590433;
  EXPECT_EQ(perfect_hash_reduce({3, 0}, f1, f2, 0xffffffffu), 0xa33773ddu);
  for (std::uint32_t n : {1u, 4u, 7u, 100u})
    EXPECT_EQ(perfect_hash_reduce({3, 0}, f1, f2, n), 0xa33773ddu % n) << n << " entries";
}

}  // namespace
}  // namespace tessaly::shell
