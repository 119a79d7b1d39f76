// The asset-table generator: reads the page build's output directory and produces the
// compiled-in table (brotli streams, perfect-hash layout, shared script hashes) as C++
// source. Used by the build, and by tests that want a table without compiling one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "shell/asset_table.hpp"

namespace tessaly::tools {

struct SourceFile {
  std::string path;  // '/' separators, leading '/'
  std::vector<std::uint8_t> bytes;
};

// Every regular file below `dir`, sorted by path. Symbolic links are followed.
std::expected<std::vector<SourceFile>, std::string> collect_files(const std::filesystem::path& dir);

// One brotli stream, quality 11, 22-bit window.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& bytes);

struct Layout {
  std::uint64_t seed = 0;
  std::vector<shell::Displacement> displacements;
  std::vector<std::size_t> slot_of;  // input key i lives at entry slot_of[i]
};

// A seed and displacement pairs under which every key lands on an entry of its own
// (minimal: entries == keys.size()). Deterministic: the same keys give the same layout.
std::expected<Layout, std::string> find_layout(const std::vector<std::string>& keys);

// "'sha256-<Base64>'", a hash source as a content-security policy writes it.
std::string sha256_source(const std::vector<std::uint8_t>& bytes);

// The scripts that /index.html loads by "src", as stored paths, in document order.
std::vector<std::string> page_scripts(const std::vector<SourceFile>& files);

struct Generated {
  std::vector<SourceFile> files;                   // in entry order
  std::vector<std::vector<std::uint8_t>> streams;  // compressed, in entry order
  Layout layout;
  std::vector<std::string> shared_script_hashes;
  std::uint64_t page_hashes_seed = 0;
};

std::expected<Generated, std::string> generate(const std::filesystem::path& dir);

// The C++ source: a function `<qualified_function>()` returning the table; it includes
// `include` for the declaration.
std::string emit_source(const Generated& g, const std::string& qualified_function,
                        const std::string& include);

// A table over `g` that points into it: valid as long as `g` and `storage` live.
struct TableStorage {
  std::vector<shell::AssetEntry> entries;
  std::vector<shell::PageHash> shared;
};
shell::AssetTable table_over(const Generated& g, TableStorage& storage);

}  // namespace tessaly::tools
