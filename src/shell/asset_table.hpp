// The page's files as compiled into the executable: brotli streams by absolute path in a
// perfect-hash table, plus the content-security-policy hashes.
//
// Everything an AssetTable points to is constant data of the executable; the table owns no
// memory. Thread-safety: read-only after construction, any number of readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::shell {

struct PageHash {
  enum class Kind { script, style };
  Kind kind;
  std::string_view source;
};

struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> data;  // one complete brotli stream
};

struct PageHashEntry {
  std::string_view path;
  std::span<const PageHash> hashes;
};

using Displacement = std::pair<std::uint32_t, std::uint32_t>;

// The index that `key` hashes to in a table of `entry_count` entries, or nullopt when the
// table has no displacement pairs (or no entries). The hash is SipHash-1-3 (128-bit) of the
// key's bytes alone, key words 0 and `seed`.
std::optional<std::uint32_t> perfect_hash_index(std::span<const Displacement> displacements,
                                                std::size_t entry_count, std::uint64_t seed,
                                                std::string_view key);

// The index step on its own: (d1 * f1 + d2 + f2) mod 2^32, then mod entry_count.
// REQUIRES: entry_count > 0.
std::uint32_t perfect_hash_reduce(Displacement d, std::uint32_t f1, std::uint32_t f2,
                                  std::uint32_t entry_count);

template <class Entry>
struct PerfectHashMap {
  std::span<const Displacement> displacements;
  std::span<const Entry> entries;
  std::uint64_t seed = 0;

  // The entry stored for `key`, or nullptr. One hash, one comparison, no probing.
  const Entry* find(std::string_view key) const {
    const auto index = perfect_hash_index(displacements, entries.size(), seed, key);
    if (!index) return nullptr;
    const Entry& e = entries[*index];
    return e.path == key ? &e : nullptr;
  }
};

struct AssetTable {
  PerfectHashMap<AssetEntry> files;
  std::span<const PageHash> shared_hashes;
  PerfectHashMap<PageHashEntry> page_hashes;
};

// The asset provider, as the shell sees the boxed table.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void prepare_assets() = 0;
  // key: a normalised path (see asset_server.hpp). The decoded bytes, or nullopt.
  virtual std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key) const = 0;
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets()
      const = 0;
  virtual std::vector<PageHash> hashes_for_page(std::string_view html_path) const = 0;
};

// Decodes one complete brotli stream through 4,096-byte input and output buffers. A
// malformed or truncated stream gives nullopt.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream);

// The provider around a table value: the box that the application context holds.
class TableAssetProvider final : public AssetProvider {
 public:
  explicit TableAssetProvider(const AssetTable& table) : table_(table) {}
  void prepare_assets() override {}
  std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets()
      const override;
  std::vector<PageHash> hashes_for_page(std::string_view html_path) const override;
  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
};

}  // namespace tessaly::shell
