/*
 * Tests the pieces of the asset table and the generator that builds it. PerfectHashMap is checked
 * on hand-made and generated layouts, decode_brotli on round trips and damaged streams, and the
 * generator end to end: it reads a folder, compresses each file, finds a layout and records script
 * hashes, and table_over exposes the result as an AssetTable for TableAssetProvider. The last test
 * runs the generator program itself and checks the source file it writes.
 */
#include "shell/asset_table.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "tools/asset_gen/generate.hpp"

namespace tessaly::shell {
namespace {
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A temporary folder that mkdtemp creates under a unique name by replacing XXXXXX. The destructor
// removes the whole tree.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "assets-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Creates missing parent folders first, so nested paths such as deep/er/x.txt can be written in
  // one call.
  void write(const std::string& rel, std::string_view content) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << content;
  }

 private:
  fs::path path_;
};

TEST(PerfectHashMap, WithoutDisplacementsFindsNothing) {
  static constexpr AssetEntry kEntries[] = {{"/index.html", {}}};
  // With no displacements a lookup has nothing to index, so every key misses, even the one that is
  // stored.
  PerfectHashMap<AssetEntry> map{{}, kEntries, 42};
  for (std::string_view key : {"/index.html", "", "/", "anything"})
    EXPECT_EQ(map.find(key), nullptr) << key;
  PerfectHashMap<PageHashEntry> empty;
  EXPECT_EQ(empty.find("/index.html"), nullptr);
}

// Every stored path lands on its own entry for tables of any size, and near misses are absent.
TEST(PerfectHashMap, GeneratedLayoutsPlaceEveryKey) {
  // The sizes fall on both sides of multiples of five, because one displacement serves five keys.
  for (std::size_t n : {1u, 2u, 4u, 5u, 6u, 37u, 100u, 1000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i) + ".js");
    auto layout = tools::find_layout(keys);
    ASSERT_TRUE(layout) << n << " keys: " << layout.error();
    // One displacement for each five keys, rounded up: 37 keys give (37 + 4) / 5 = 8.
    EXPECT_EQ(layout->displacements.size(), (n + 4) / 5) << n << " keys";
    std::vector<AssetEntry> entries(n);
    std::set<std::size_t> slots;
    for (std::size_t i = 0; i < n; ++i) {
      // slot_of maps each key's index to its slot, so each path is placed where the map will look
      // for it.
      entries[layout->slot_of[i]].path = keys[i];
      slots.insert(layout->slot_of[i]);
    }
    ASSERT_EQ(slots.size(), n) << n << " keys share a slot";
    PerfectHashMap<AssetEntry> map{layout->displacements, entries, layout->seed};
    for (const std::string& k : keys) {
      const AssetEntry* e = map.find(k);
      ASSERT_NE(e, nullptr) << k;
      EXPECT_EQ(e->path, k);
    }
    // Near misses hash to some slot but fail the comparison with the stored path, so find returns
    // null rather than a neighbour.
    EXPECT_EQ(map.find("/assets/file-0.j"), nullptr);
    EXPECT_EQ(map.find("assets/file-0.js"), nullptr);
  }
}

TEST(DecodeBrotli, RoundTripsAcrossManyBuffersAndRejectsDamage) {
  // Larger than both 4,096-byte buffers many times over, and poorly compressible in parts.
  std::mt19937 rng(7);
  std::string big;
  // Every third character is a random byte and the rest alternate between a and b, giving about
  // 60,000 bytes that are only partly compressible.
  for (int i = 0; i < 60000; ++i) big += (i % 3 == 0) ? static_cast<char>(rng()) : "ab"[i % 2];
  // The empty text, one byte and the large text cover a stream with no data, a single block and
  // many refills of the buffers.
  for (const std::string& text : {std::string(), std::string("x"), big}) {
    const auto stream = tools::compress(bytes_of(text));
    const auto decoded = decode_brotli(stream);
    ASSERT_TRUE(decoded) << text.size() << " bytes";
    EXPECT_EQ(*decoded, bytes_of(text)) << text.size() << " bytes";
  }
  const auto stream = tools::compress(bytes_of(big));
  auto truncated = stream;
  truncated.resize(stream.size() / 2);
  auto trailing = stream;
  trailing.push_back(0);
  auto flipped = stream;
  flipped[stream.size() / 3] ^= 0x5a;
  flipped[stream.size() / 3 + 1] ^= 0xa5;
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& bytes;
  } cases[] = {{"truncated", truncated},
               {"trailing byte", trailing},
               {"flipped bits", flipped},
               {"garbage", garbage}};
  for (const Case& c : cases) {
    const auto decoded = decode_brotli(c.bytes);
    // Flipped bits may still decode to some other valid output, so this only requires that the
    // original text does not come back.
    EXPECT_FALSE(decoded && *decoded == bytes_of(big)) << c.name;
  }
  // Truncation, a trailing byte and garbage must be rejected outright rather than decoded.
  EXPECT_FALSE(decode_brotli(truncated)) << "truncated";
  EXPECT_FALSE(decode_brotli(trailing)) << "trailing byte";
  EXPECT_FALSE(decode_brotli(garbage)) << "garbage";
}

// Keeps the generated files, the storage and the table built over them together, so the table
// never outlives the data it refers to.
struct Built {
  tools::Generated generated;
  tools::TableStorage storage;
  AssetTable table;
};

// Returns null after recording the generator's error as a test failure, so callers only need to
// assert on the pointer.
std::unique_ptr<Built> build(const TempDir& dir) {
  auto b = std::make_unique<Built>();
  auto g = tools::generate(dir.path());
  EXPECT_TRUE(g) << (g ? "" : g.error());
  if (!g) return nullptr;
  b->generated = std::move(*g);
  b->table = tools::table_over(b->generated, b->storage);
  return b;
}

TEST(Generator, StoresEveryFileAsOneTwentyTwoBitStream) {
  TempDir dir;
  dir.write("index.html", "<!doctype html><script type=\"module\" src=\"/assets/a.js\"></script>");
  dir.write("assets/a.js", "abc");
  dir.write("assets/b.css", "body{}");
  dir.write("favicon.svg", "<svg/>");
  dir.write("deep/er/x.txt", std::string(10000, 'q'));
  auto b = build(dir);
  ASSERT_TRUE(b);
  TableAssetProvider provider(b->table);
  const auto listed = provider.list_assets();
  ASSERT_EQ(listed.size(), 5u);
  std::set<std::string> paths;
  for (const auto& [path, stream] : listed) {
    paths.insert(std::string(path));
    ASSERT_FALSE(stream.empty()) << path;
    // WBITS field of the stream header: 22 bits is encoded as 1, then 101.
    EXPECT_EQ(stream[0] & 0x0f, 0x0b) << path;
    const auto f = std::find_if(b->generated.files.begin(), b->generated.files.end(),
                                [&](const tools::SourceFile& s) { return s.path == path; });
    EXPECT_EQ(provider.lookup_asset(path), f->bytes) << path;
  }
  EXPECT_EQ(paths, (std::set<std::string>{"/index.html", "/assets/a.js", "/assets/b.css",
                                          "/favicon.svg", "/deep/er/x.txt"}));
  // list_assets hands out the stored streams themselves, not decoded copies.
  EXPECT_EQ(listed[0].second.data(), b->table.files.entries[0].data.data());
  // The two streams together are under 10,000 bytes, which holds only if the 10,000 repeated q
  // characters were compressed.
  EXPECT_LT(listed[4].second.size() + listed[0].second.size(), 10000u);

  // lookup_asset matches stored keys exactly, with no fallback or normalization, unlike
  // serve_asset.
  for (std::string_view absent : {"index.html", "/INDEX.HTML", "/index.html/", "/", ""})
    EXPECT_FALSE(provider.lookup_asset(absent)) << absent;

  // One shared script hash: the script the page loads (SHA-256 of "abc").
  for (std::string_view page : {"/index.html", "/other.html", ""}) {
    const auto hashes = provider.hashes_for_page(page);
    ASSERT_EQ(hashes.size(), 1u) << page;
    EXPECT_EQ(hashes[0].kind, PageHash::Kind::script);
    EXPECT_EQ(hashes[0].source, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(hashes[0].source.size(), 53u);
  }
}

// The stream is cut by 3 bytes and the storage entry is pointed at it. The provider must then
// report the file as absent rather than return partial bytes.
TEST(Generator, DamagedStreamIsTreatedAsAbsent) {
  TempDir dir;
  dir.write("index.html", std::string(5000, 'p'));
  auto b = build(dir);
  ASSERT_TRUE(b);
  b->generated.streams[0].resize(b->generated.streams[0].size() - 3);
  b->storage.entries[0].data = b->generated.streams[0];
  TableAssetProvider provider(b->table);
  EXPECT_FALSE(provider.lookup_asset("/index.html"));
}

// A hand-built table with no files: the shared hashes come first, then the page's own hashes.
TEST(Generator, PageHashesAreSharedFirstThenThePagesOwn) {
  static constexpr PageHash kShared[] = {{PageHash::Kind::script, "'sha256-a'"}};
  static constexpr PageHash kOwn[] = {{PageHash::Kind::style, "'sha256-b'"}};
  static constexpr PageHashEntry kPages[] = {{"/index.html", kOwn}};
  auto layout = tools::find_layout({"/index.html"});
  ASSERT_TRUE(layout);
  AssetTable table;
  table.shared_hashes = kShared;
  table.page_hashes = {layout->displacements, kPages, layout->seed};
  TableAssetProvider provider(table);
  const auto hashes = provider.hashes_for_page("/index.html");
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0].source, "'sha256-a'");
  EXPECT_EQ(hashes[1].kind, PageHash::Kind::style);
  // A page with no entry of its own still gets the shared hash.
  EXPECT_EQ(provider.hashes_for_page("/other.html").size(), 1u);
}

// The program takes a source folder, an output file and a qualified function name. The part before
// :: becomes the namespace and the rest becomes the function name.
TEST(Generator, ProgramWritesASourceAndFailsOnAMissingFolder) {
  TempDir dir;
  dir.write("index.html", "<p>x</p>");
  const fs::path out = dir.path() / "table.cpp";
  const std::string gen = TESSALY_ASSET_GEN;
  ASSERT_EQ(
      std::system((gen + " " + dir.path().string() + " " + out.string() + " ns::table_fn").c_str()),
      0);
  std::ifstream in(out);
  const std::string source(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(source.find("namespace ns {"), std::string::npos);
  EXPECT_NE(source.find("tessaly::shell::AssetTable table_fn()"), std::string::npos);
  EXPECT_NE(source.find("{\"/index.html\", {kStream0, "), std::string::npos);
  // A missing folder must make the program exit with a non-zero status. Its error output is
  // discarded to keep the test log quiet.
  EXPECT_NE(
      std::system((gen + " " + (dir.path() / "nope").string() + " " + out.string() + " 2>/dev/null")
                      .c_str()),
      0);
}

}  // namespace
}  // namespace tessaly::shell
