/*
 * Computes a keyed SipHash with a 128-bit result and caller-chosen round counts: the key seeds
 * four state words, each 8-byte little-endian word of input is mixed in, and two finalization
 * passes each give one output word.
 */
#include "shell/siphash.hpp"

#include <bit>

namespace tessaly::shell {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }

  // Each word enters v3 before the rounds and v0 after them.
  void absorb(std::uint64_t m, int n) {
    v3 ^= m;
    rounds(n);
    v0 ^= m;
  }
};

// Shifting byte i by 8*i reads little-endian; with n = 0 nothing is read and the result is 0.
std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{p[i]} << (8 * i);
  return m;
}

}  // namespace

std::array<std::uint64_t, 2> siphash_128(int compression_rounds, int finalization_rounds,
                                         std::uint64_t k0, std::uint64_t k1,
                                         std::span<const std::uint8_t> bytes) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // marks the 128-bit output variant

  // 13 bytes give whole = 8: one full word and a 5-byte tail.
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t i = 0; i < whole; i += 8)
    s.absorb(load_le(bytes.data() + i, 8), compression_rounds);
  // The length's low byte tops the last word, above the tail bytes; this word is absorbed even
  // when the tail is empty.
  const std::uint64_t last =
      (std::uint64_t{bytes.size()} << 56) | load_le(bytes.data() + whole, bytes.size() - whole);
  s.absorb(last, compression_rounds);

  s.v2 ^= 0xee;
  s.rounds(finalization_rounds);
  const std::uint64_t first = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.rounds(finalization_rounds);
  const std::uint64_t second = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return {first, second};
}

std::array<std::uint64_t, 2> siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                           std::span<const std::uint8_t> bytes) {
  return siphash_128(1, 3, k0, k1, bytes);
}

}  // namespace tessaly::shell
