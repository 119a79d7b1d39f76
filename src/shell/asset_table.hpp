// The page's files as compiled into the executable: brotli streams by absolute path in a
// perfect-hash table, plus the content-security-policy hashes.
//
// Everything an AssetTable points to is constant data of the executable; the table owns no
// memory. Thread-safety: read-only after construction, any number of readers.
#pragma once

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

template <class Entry>
struct PerfectHashMap {
  std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::span<const Entry> entries;
  std::uint64_t seed = 0;

  // The entry stored for `key`, or nullptr.
  const Entry* find(std::string_view key) const;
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

}  // namespace tessaly::shell
