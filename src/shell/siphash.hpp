// SipHash with a 128-bit result, the keyed hash of the page-file table.
//
// The round counts are parameters so that the same code serves the table's 1-3 variant and
// the published 2-4 variant the algorithm is usually checked against.
// Thread-safety: pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessaly::shell {

// The two 64-bit output words, in the order the algorithm produces them (the first is the
// low half of the 16 output bytes read little-endian).
// REQUIRES: compression_rounds > 0, finalization_rounds > 0.
std::array<std::uint64_t, 2> siphash_128(int compression_rounds, int finalization_rounds,
                                         std::uint64_t k0, std::uint64_t k1,
                                         std::span<const std::uint8_t> bytes);

std::array<std::uint64_t, 2> siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                           std::span<const std::uint8_t> bytes);

inline std::array<std::uint64_t, 2> siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                                  std::string_view text) {
  return siphash13_128(k0, k1,
                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace tessaly::shell
