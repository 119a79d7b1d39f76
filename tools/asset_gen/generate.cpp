#include "tools/asset_gen/generate.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "shell/siphash.hpp"

namespace tessaly::tools {
namespace fs = std::filesystem;

std::expected<std::vector<SourceFile>, std::string> collect_files(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::unexpected("not a directory: " + dir.string());
  std::vector<SourceFile> out;
  for (auto it = fs::recursive_directory_iterator(
           dir, fs::directory_options::follow_directory_symlink, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) return std::unexpected("cannot read " + it->path().string());
    SourceFile f;
    f.path = "/" + fs::relative(it->path(), dir).generic_string();
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return std::unexpected("cannot read " + it->path().string());
    out.push_back(std::move(f));
  }
  if (ec) return std::unexpected("cannot list " + dir.string() + ": " + ec.message());
  std::sort(out.begin(), out.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return out;
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> s(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), &BrotliEncoderDestroyInstance);
  BrotliEncoderSetParameter(s.get(), BROTLI_PARAM_QUALITY, BROTLI_MAX_QUALITY);
  BrotliEncoderSetParameter(s.get(), BROTLI_PARAM_LGWIN, 22);
  std::vector<std::uint8_t> out;
  std::size_t avail_in = bytes.size();
  const std::uint8_t* next_in = bytes.data();
  std::uint8_t buf[65536];
  for (;;) {
    std::size_t avail_out = sizeof buf;
    std::uint8_t* next_out = buf;
    if (!BrotliEncoderCompressStream(s.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in,
                                     &avail_out, &next_out, nullptr))
      throw std::runtime_error("brotli encoder failed");
    out.insert(out.end(), buf, next_out);
    if (BrotliEncoderIsFinished(s.get())) return out;
  }
}

namespace {

// splitmix64: a fixed sequence of candidate seeds keeps builds reproducible.
std::uint64_t next_seed(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

struct KeyHash {
  std::uint32_t g, f1, f2;
};

std::optional<Layout> try_seed(const std::vector<KeyHash>& hashes, std::uint64_t seed) {
  const auto n = static_cast<std::uint32_t>(hashes.size());
  constexpr std::uint32_t kKeysPerBucket = 5;
  const std::uint32_t buckets = (n + kKeysPerBucket - 1) / kKeysPerBucket;
  std::vector<std::vector<std::uint32_t>> members(buckets);
  for (std::uint32_t i = 0; i < n; ++i) members[hashes[i].g % buckets].push_back(i);
  std::vector<std::uint32_t> order(buckets);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return members[a].size() > members[b].size();
  });

  Layout layout;
  layout.seed = seed;
  layout.displacements.assign(buckets, {0, 0});
  layout.slot_of.assign(n, 0);
  std::vector<bool> taken(n, false);
  std::vector<std::uint32_t> slots;
  for (std::uint32_t b : order) {
    const auto& keys = members[b];
    if (keys.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        for (std::uint32_t k : keys) {
          const std::uint32_t slot =
              shell::perfect_hash_reduce({d1, d2}, hashes[k].f1, hashes[k].f2, n);
          if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
          slots.push_back(slot);
        }
        if (slots.size() != keys.size()) continue;
        for (std::size_t j = 0; j < keys.size(); ++j) {
          taken[slots[j]] = true;
          layout.slot_of[keys[j]] = slots[j];
        }
        layout.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

std::expected<Layout, std::string> find_layout(const std::vector<std::string>& keys) {
  if (keys.empty()) return Layout{};
  std::uint64_t state = 0x7e55a1u;
  std::vector<KeyHash> hashes(keys.size());
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const std::uint64_t seed = next_seed(state);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto [h1, h2] = shell::siphash13_128(0, seed, keys[i]);
      hashes[i] = {static_cast<std::uint32_t>(h1 >> 32), static_cast<std::uint32_t>(h1),
                   static_cast<std::uint32_t>(h2)};
    }
    if (auto layout = try_seed(hashes, seed)) return std::move(*layout);
  }
  return std::unexpected("no perfect-hash layout found (duplicate paths?)");
}

std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::vector<std::string> page_scripts(const std::vector<SourceFile>& files) {
  const auto page = std::find_if(files.begin(), files.end(),
                                 [](const SourceFile& f) { return f.path == "/index.html"; });
  if (page == files.end()) return {};
  const std::string html(page->bytes.begin(), page->bytes.end());
  std::vector<std::string> out;
  for (std::size_t at = html.find("<script"); at != std::string::npos;
       at = html.find("<script", at + 1)) {
    const std::size_t end = html.find('>', at);
    const std::string tag = html.substr(at, end == std::string::npos ? end : end - at);
    const std::size_t src = tag.find(" src=");
    if (src == std::string::npos || src + 6 > tag.size()) continue;
    const char quote = tag[src + 5];
    std::string value;
    if (quote == '"' || quote == '\'') {
      const std::size_t close = tag.find(quote, src + 6);
      if (close == std::string::npos) continue;
      value = tag.substr(src + 6, close - src - 6);
    } else {
      value = tag.substr(src + 5, tag.find_first_of(" \t\n", src + 5) - src - 5);
    }
    if (value.find("://") != std::string::npos || value.starts_with("//")) continue;
    value = value.substr(0, value.find_first_of("?#"));
    if (value.starts_with("./")) value.erase(0, 2);
    if (!value.starts_with('/')) value.insert(0, "/");
    const bool stored = std::any_of(files.begin(), files.end(),
                                    [&](const SourceFile& f) { return f.path == value; });
    if (stored && std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
  }
  return out;
}

std::expected<Generated, std::string> generate(const fs::path& dir) {
  auto files = collect_files(dir);
  if (!files) return std::unexpected(files.error());
  std::vector<std::string> keys;
  for (const SourceFile& f : *files) keys.push_back(f.path);
  auto layout = find_layout(keys);
  if (!layout) return std::unexpected(layout.error());

  Generated g;
  for (const std::string& script : page_scripts(*files)) {
    const auto f = std::find_if(files->begin(), files->end(),
                                [&](const SourceFile& s) { return s.path == script; });
    g.shared_script_hashes.push_back(sha256_source(f->bytes));
  }
  g.files.resize(files->size());
  g.streams.resize(files->size());
  for (std::size_t i = 0; i < files->size(); ++i) {
    const std::size_t slot = layout->slot_of[i];
    g.streams[slot] = compress((*files)[i].bytes);
    g.files[slot] = std::move((*files)[i]);
  }
  g.layout = std::move(*layout);
  std::uint64_t state = g.layout.seed;
  g.page_hashes_seed = next_seed(state);
  return g;
}

namespace {

void emit_literal(std::ostream& out, std::string_view bytes, std::size_t per_line) {
  static constexpr char kOctal[] = "01234567";
  out << '"';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && per_line != 0 && i % per_line == 0) out << "\"\n    \"";
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << static_cast<char>(c);
    } else {
      out << '\\' << kOctal[c >> 6] << kOctal[(c >> 3) & 7] << kOctal[c & 7];
    }
  }
  out << '"';
}

}  // namespace

std::string emit_source(const Generated& g, const std::string& qualified_function,
                        const std::string& include) {
  std::ostringstream out;
  const std::size_t sep = qualified_function.rfind("::");
  const std::string ns = sep == std::string::npos ? "" : qualified_function.substr(0, sep);
  const std::string fn =
      sep == std::string::npos ? qualified_function : qualified_function.substr(sep + 2);

  out << "// Generated by the asset-table generator from the page build's output; do not edit.\n"
      << "#include \"" << include << "\"\n\n"
      << "#include <cstdint>\n\n#include \"shell/asset_table.hpp\"\n\nnamespace {\n\n"
      << "using tessaly::shell::AssetEntry;\nusing tessaly::shell::Displacement;\n"
      << "using tessaly::shell::PageHash;\n\n";
  for (std::size_t i = 0; i < g.streams.size(); ++i) {
    const auto& s = g.streams[i];
    out << "// " << g.files[i].path.size() << "-byte path, " << g.files[i].bytes.size()
        << " bytes decoded\n"
        << "constexpr std::uint8_t kStream" << i << "[" << s.size() + 1 << "] =\n    ";
    emit_literal(out, {reinterpret_cast<const char*>(s.data()), s.size()}, 96);
    out << ";\n";
  }
  const bool any_files = !g.files.empty();
  if (any_files) {
    out << "\nconstexpr AssetEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < g.files.size(); ++i) {
      out << "    {";
      emit_literal(out, g.files[i].path, 0);
      out << ", {kStream" << i << ", " << g.streams[i].size() << "}},\n";
    }
    out << "};\n\nconstexpr Displacement kDisplacements[] = {\n";
    for (const auto& [d1, d2] : g.layout.displacements)
      out << "    {" << d1 << "u, " << d2 << "u},\n";
    out << "};\n";
  }
  if (!g.shared_script_hashes.empty()) {
    out << "\nconstexpr PageHash kSharedHashes[] = {\n";
    for (const std::string& h : g.shared_script_hashes) {
      out << "    {PageHash::Kind::script, ";
      emit_literal(out, h, 0);
      out << "},\n";
    }
    out << "};\n";
  }
  out << "\n}  // namespace\n\n";
  if (!ns.empty()) out << "namespace " << ns << " {\n\n";
  out << "tessaly::shell::AssetTable " << fn << "() {\n"
      << "  tessaly::shell::AssetTable table;\n";
  if (any_files) {
    out << "  table.files.displacements = kDisplacements;\n"
        << "  table.files.entries = kEntries;\n";
  }
  out << "  table.files.seed = 0x" << std::hex << g.layout.seed << "ULL;\n";
  if (!g.shared_script_hashes.empty()) out << "  table.shared_hashes = kSharedHashes;\n";
  out << "  table.page_hashes.seed = 0x" << g.page_hashes_seed << std::dec << "ULL;\n"
      << "  return table;\n}\n";
  if (!ns.empty()) out << "\n}  // namespace " << ns << "\n";
  return out.str();
}

shell::AssetTable table_over(const Generated& g, TableStorage& storage) {
  storage.entries.clear();
  storage.shared.clear();
  for (std::size_t i = 0; i < g.files.size(); ++i)
    storage.entries.push_back({g.files[i].path, g.streams[i]});
  for (const std::string& h : g.shared_script_hashes)
    storage.shared.push_back({shell::PageHash::Kind::script, h});
  shell::AssetTable table;
  table.files.displacements = g.layout.displacements;
  table.files.entries = storage.entries;
  table.files.seed = g.layout.seed;
  table.shared_hashes = storage.shared;
  table.page_hashes.seed = g.page_hashes_seed;
  return table;
}

}  // namespace tessaly::tools
