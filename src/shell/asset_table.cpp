/*
 * Finds compiled-in files and content-security-policy hashes in perfect-hash tables, and decodes a
 * file's brotli stream when asked. A key's SipHash selects a displacement pair,
 * perfect_hash_reduce turns it into a slot, and PerfectHashMap::find confirms the slot by
 * comparing the stored path. TableAssetProvider wraps one AssetTable: it decodes on every
 * lookup_asset call, while list_assets hands out the stored streams undecoded.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "shell/siphash.hpp"

namespace tessaly::shell {

std::uint32_t perfect_hash_reduce(Displacement d, std::uint32_t f1, std::uint32_t f2,
                                  std::uint32_t entry_count) {
  // Unsigned 32-bit arithmetic wraps, which is the modulo 2^32 the table was built with.
  const std::uint32_t mixed = d.first * f1 + d.second + f2;
  return mixed % entry_count;
}

std::optional<std::uint32_t> perfect_hash_index(std::span<const Displacement> displacements,
                                                std::size_t entry_count, std::uint64_t seed,
                                                std::string_view key) {
  if (displacements.empty() || entry_count == 0) return std::nullopt;
  // The 128-bit hash is split three ways: the high half of h1 selects the displacement pair, and
  // the low halves of h1 and h2 are mixed with that pair.
  const auto [h1, h2] = siphash13_128(0, seed, key);
  const auto g = static_cast<std::uint32_t>(h1 >> 32);
  const auto f1 = static_cast<std::uint32_t>(h1);
  const auto f2 = static_cast<std::uint32_t>(h2);
  const Displacement d = displacements[g % static_cast<std::uint32_t>(displacements.size())];
  // The result is only a candidate, because a key that is not in the table still lands on some
  // slot; this is why find compares paths.
  return perfect_hash_reduce(d, f1, f2, static_cast<std::uint32_t>(entry_count));
}

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kBuffer = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::vector<std::uint8_t> out;
  // out starts with room for the compressed size and grows as output arrives.
  out.reserve(stream.size());
  std::array<std::uint8_t, kBuffer> in_buf;
  std::array<std::uint8_t, kBuffer> out_buf;
  std::size_t fed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();
  for (;;) {
    // in_buf is refilled only after the decoder has consumed the whole previous chunk, so no input
    // is overwritten before it is read.
    if (avail_in == 0 && fed < stream.size()) {
      const std::size_t n = std::min(kBuffer, stream.size() - fed);
      std::copy_n(stream.data() + fed, n, in_buf.data());
      fed += n;
      avail_in = n;
      next_in = in_buf.data();
    }
    std::size_t avail_out = out_buf.size();
    std::uint8_t* next_out = out_buf.data();
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    // The bytes produced in this round are kept before the result is examined, so
    // NEEDS_MORE_OUTPUT just loops with an empty out_buf.
    out.insert(out.end(), out_buf.data(), next_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored data is not what was built.
        if (avail_in != 0 || fed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (fed == stream.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> TableAssetProvider::lookup_asset(
    std::string_view key) const {
  const AssetEntry* e = table_.files.find(key);
  if (!e) return std::nullopt;
  // Each call decodes again and returns its own vector; to the caller, a stream that fails to
  // decode looks the same as a missing key.
  return decode_brotli(e->data);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>>
TableAssetProvider::list_assets() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(table_.files.entries.size());
  for (const AssetEntry& e : table_.files.entries) out.emplace_back(e.path, e.data);
  return out;
}

std::vector<PageHash> TableAssetProvider::hashes_for_page(std::string_view html_path) const {
  // Shared hashes come first, then the ones listed for html_path; a page with no entry gets only
  // the shared hashes.
  std::vector<PageHash> out(table_.shared_hashes.begin(), table_.shared_hashes.end());
  if (const PageHashEntry* e = table_.page_hashes.find(html_path))
    out.insert(out.end(), e->hashes.begin(), e->hashes.end());
  return out;
}

}  // namespace tessaly::shell
