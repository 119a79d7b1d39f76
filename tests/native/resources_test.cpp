// Compiles the executable's Windows resource script with the MinGW resource compiler and
// reads the compiled resources back, so that the script is known to be valid and complete
// even though no Windows executable is linked on this machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "product_version.hpp"

namespace {
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian 16-bit word; `b.at` throws std::out_of_range if either byte lies past the
// end, so a truncated file throws instead of reading beyond it.
std::uint16_t u16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
// Joins two little-endian words, the low one first: the bytes 01 00 02 00 give 0x00020001.
std::uint32_t u32(const Bytes& b, std::size_t at) {
  return u16(b, at) | (std::uint32_t{u16(b, at + 2)} << 16);
}
// Rounds up to the next multiple of 4, as every .res and version-block field is aligned: 5 gives
// 8, 8 stays 8.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// A UTF-16 text (ASCII only here) up to its terminator; `at` moves past it.
std::string utf16(const Bytes& b, std::size_t& at) {
  std::string out;
  for (std::uint16_t c; (c = u16(b, at)) != 0; at += 2) out += static_cast<char>(c);
  // Steps over the two-byte terminator, so `at` lands on the byte that follows the text.
  at += 2;
  return out;
}

// One resource entry: the numeric type and name ids, its language, and its data copied out of the
// file.
struct Resource {
  std::uint16_t type, name, language;
  Bytes data;
};

// The entries of a .res file; names and types are all numeric in this script.
std::vector<Resource> read_res(const Bytes& b) {
  std::vector<Resource> out;
  // Each entry starts with a 32-bit data size and a 32-bit header size, then type and name, each a
  // 0xFFFF marker followed by a 16-bit id.
  for (std::size_t at = 0; at < b.size();) {
    const std::uint32_t data_size = u32(b, at), header_size = u32(b, at + 4);
    std::size_t p = at + 8;
    // EXPECT rather than ASSERT: a string type or name is reported, but reading goes on with the
    // numeric layout.
    EXPECT_EQ(u16(b, p), 0xffff);
    const std::uint16_t type = u16(b, p + 2);
    EXPECT_EQ(u16(b, p + 4), 0xffff);
    const std::uint16_t name = u16(b, p + 6);
    p = align4(p + 8);
    // After the name is aligned, a 4-byte data version and 2 bytes of memory flags come before the
    // language, hence p + 6.
    const std::uint16_t language = u16(b, p + 6);
    // The data starts header_size bytes after the entry, not after `p`, because more header fields
    // follow the language.
    const std::size_t data = at + header_size;
    // Drops an entry with no data and type 0, the empty entry a .res file begins with.
    if (data_size != 0 || type != 0)
      out.push_back({type, name, language, Bytes(b.begin() + data, b.begin() + data + data_size)});
    // The next entry starts at the end of the data, rounded up to 4: data at 32 with 1128 bytes
    // gives 1160.
    at = align4(data + data_size);
  }
  return out;
}

// One node of a version block: length, value length, type, key, value, children.
struct VersionNode {
  // The node's name, and its value type: 1 for text, otherwise binary.
  std::string key;
  std::uint16_t type = 0;
  Bytes value;
  std::vector<VersionNode> children;
};

// Parses one node and, by recursion, its children. The node's first word is its total length, and
// the children fill everything between its aligned value and that end.
VersionNode read_node(const Bytes& b, std::size_t at) {
  VersionNode n;
  const std::size_t end = at + u16(b, at);
  const std::uint16_t value_length = u16(b, at + 2);
  n.type = u16(b, at + 4);
  std::size_t p = at + 6;
  n.key = utf16(b, p);
  p = align4(p);
  // For text nodes the value length counts 16-bit units, for binary nodes bytes: a text value of 8
  // units, terminator included, takes 16 bytes.
  const std::size_t value_bytes = n.type == 1 ? value_length * 2u : value_length;
  n.value.assign(b.begin() + p, b.begin() + p + value_bytes);
  p = align4(p + value_bytes);
  while (p < end) {
    n.children.push_back(read_node(b, p));
    // Each child's own first word is its length, so the next child begins at that length, aligned.
    p = align4(p + u16(b, p));
  }
  return n;
}

// Zero units, the terminator among them, are dropped, and a trailing odd byte is ignored because
// of `i + 1 < size`.
std::string text_value(const VersionNode& n) {
  std::string out;
  for (std::size_t i = 0; i + 1 < n.value.size(); i += 2)
    if (const std::uint16_t c = u16(n.value, i); c != 0) out += static_cast<char>(c);
  return out;
}

// Compiles the script once for the whole suite. Every test reads the shared `resources_`, which
// nothing changes after set-up.
class Resources : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One file per process: CTest runs the cases of this suite side by side.
    const fs::path out =
        fs::path(TESSALY_BINARY_DIR) / ("resources_test." + std::to_string(getpid()) + ".res");
    // windres runs the C preprocessor; the plain system one serves (no MinGW compiler here).
    // The script is the one the build writes; the files it names lie in app/.
    const std::string cmd = std::string(TESSALY_WINDRES) +
                            " --preprocessor=cpp --preprocessor-arg=-xc"
                            " --preprocessor-arg=-DRC_INVOKED -I " TESSALY_SOURCE_DIR
                            "/app"
                            " -i " TESSALY_RESOURCE_SCRIPT " -O res -o " +
                            out.string();
    // The command goes out with the failure, so it can be run again by hand.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    {
      // The stream is closed at the end of this scope, before the file is removed.
      std::ifstream in(out, std::ios::binary);
      // A default-constructed istreambuf_iterator marks end of file, so the whole file is read.
      resources_ = read_res(Bytes(std::istreambuf_iterator<char>(in), {}));
    }
    fs::remove(out);
  }

  // Returns the first entry with this type and name, or null. The pointer stays valid because
  // `resources_` is never changed after set-up.
  static const Resource* find(std::uint16_t type, std::uint16_t name) {
    for (const Resource& r : resources_)
      if (r.type == type && r.name == name) return &r;
    return nullptr;
  }

  static inline std::vector<Resource> resources_;
};

// The standard numeric resource types for an icon image, an icon group, a version block and a
// manifest.
constexpr std::uint16_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;

// Comparing whole maps catches an extra type as well as a wrong count. Every entry must also carry
// language 1033.
TEST_F(Resources, OnlyTheIconGroupItsImagesTheVersionAndTheManifest) {
  std::map<std::uint16_t, int> by_type;
  for (const Resource& r : resources_) {
    ++by_type[r.type];
    EXPECT_EQ(r.language, 1033) << "type " << r.type << " name " << r.name;
  }
  EXPECT_EQ(by_type, (std::map<std::uint16_t, int>{
                         {kIcon, 4}, {kGroupIcon, 1}, {kVersion, 1}, {kManifest, 1}}));
}

TEST_F(Resources, IconGroupHoldsFourImagesOfTheTable) {
  // 32512 is the name the script gives the icon group.
  const Resource* group = find(kGroupIcon, 32512);
  ASSERT_NE(group, nullptr);
  const Bytes& g = group->data;
  // Group header: reserved 0, resource type 1 for icons, then the image count.
  EXPECT_EQ(u16(g, 0), 0);
  EXPECT_EQ(u16(g, 2), 1);
  ASSERT_EQ(u16(g, 4), 4);
  struct Row {
    unsigned size;
    std::optional<std::uint32_t> bytes;  // none: a PNG of its own length
  } rows[] = {{16, 1128}, {32, 4264}, {128, 67624}, {256, std::nullopt}};
  for (int i = 0; i < 4; ++i) {
    // The directory entries are 14 bytes each and start after the 6-byte header: the fourth entry
    // starts at 6 + 14*3 = 48.
    const std::size_t e = 6 + 14 * i;
    const Row& row = rows[i];
    // Width and height are single bytes, so 256 is stored as 256 % 256 = 0.
    EXPECT_EQ(g[e], row.size % 256) << row.size;
    EXPECT_EQ(g[e + 1], row.size % 256) << row.size;
    EXPECT_EQ(u16(g, e + 6), 32) << row.size << ": bits per pixel";
    // The entry's id at +12 names the icon resource that holds the image, and the entry's byte
    // count at +8 must match that image's real size.
    const Resource* image = find(kIcon, u16(g, e + 12));
    ASSERT_NE(image, nullptr) << row.size;
    EXPECT_EQ(u32(g, e + 8), image->data.size()) << row.size;
    const Bytes& d = image->data;
    // Bitmap sizes come from a 40-byte header, 32-bit pixels and a 1-bit mask with rows padded to
    // 4 bytes: 16 px gives 40 + 16*16*4 + 16*4 = 1128, and 128 px gives 40 + 65536 + 128*16 =
    // 67624.
    if (row.bytes) {
      EXPECT_EQ(d.size(), *row.bytes) << row.size;
      EXPECT_EQ(u32(d, 0), 40u) << row.size << ": bitmap header";
      EXPECT_EQ(u32(d, 4), row.size);
      // An icon bitmap records double its height, because the colour image and the mask are
      // stacked.
      EXPECT_EQ(u32(d, 8), 2 * row.size) << "bitmap and mask";
      EXPECT_EQ(u16(d, 14), 32);
      EXPECT_EQ(u32(d, 16), 0u) << "uncompressed";
    } else {
      static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
      // 8 signature bytes plus the 25-byte IHDR chunk make 33, so reading up to offset 25 stays in
      // range.
      ASSERT_GT(d.size(), 33u);
      EXPECT_EQ(std::memcmp(d.data(), kPng, 8), 0);
      // PNG stores its integers big-endian; IHDR's width is at 16 and its height at 20.
      const auto be32 = [&](std::size_t at) {
        return (std::uint32_t{d[at]} << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) | d[at + 3];
      };
      EXPECT_EQ(be32(16), 256u);
      EXPECT_EQ(be32(20), 256u);
      EXPECT_EQ(d[24], 8) << "bits per channel";
      EXPECT_EQ(d[25], 6) << "RGBA";
    }
  }
}

TEST_F(Resources, VersionBlockHasTheFixedPartAndExactlyFiveStrings) {
  // The version block is resource 1 of its type.
  const Resource* version = find(kVersion, 1);
  ASSERT_NE(version, nullptr);
  const VersionNode root = read_node(version->data, 0);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  const Bytes& f = root.value;
  // The fixed part is 13 words of 32 bits, 52 bytes, and begins with its signature.
  ASSERT_EQ(f.size(), 52u);
  EXPECT_EQ(u32(f, 0), 0xFEEF04BDu);
  // Each version as two words, major and minor, then patch and a build number of 0.
  const tessaly::test::VersionNumbers v = tessaly::test::kProductVersion;
  // Major and minor share the high word and patch fills the upper half of the low word: 1.2.3
  // gives high 0x00010002 and low 0x00030000.
  const std::uint64_t high = (v.major << 16) | v.minor, low = v.patch << 16;
  EXPECT_EQ(u32(f, 8), high) << "file version";
  EXPECT_EQ(u32(f, 12), low) << "file version";
  EXPECT_EQ(u32(f, 16), high) << "product version";
  EXPECT_EQ(u32(f, 20), low) << "product version";
  EXPECT_EQ(u32(f, 24), 0x3Fu) << "flags mask";
  EXPECT_EQ(u32(f, 28), 0u) << "flags";
  EXPECT_EQ(u32(f, 32), 0x40004u) << "operating system";
  EXPECT_EQ(u32(f, 36), 1u) << "file type";
  EXPECT_EQ(u32(f, 40), 0u) << "subtype";
  // Offsets 44 and 48 hold the high and low halves of the file date.
  EXPECT_EQ(u32(f, 44), 0u);
  EXPECT_EQ(u32(f, 48), 0u) << "no file date";

  // The string table comes first, then the translation table.
  ASSERT_EQ(root.children.size(), 2u);
  const VersionNode& strings = root.children[0];
  EXPECT_EQ(strings.key, "StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  // The block key is language then code page as hex; the Translation value must give the same two
  // words, little-endian: 0x0000, then 0x04B0.
  EXPECT_EQ(strings.children[0].key, "000004b0");
  std::map<std::string, std::string> values;
  // Collecting into a map checks the five keys with their values, whatever their order.
  for (const VersionNode& s : strings.children[0].children) values[s.key] = text_value(s);
  const std::string version_text(tessaly::test::kProductVersionText);
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"CompanyName", "quillfen"},
                                                        {"FileDescription", "Tessaly"},
                                                        {"FileVersion", version_text},
                                                        {"ProductName", "Tessaly"},
                                                        {"ProductVersion", version_text}}));
  const VersionNode& vars = root.children[1];
  EXPECT_EQ(vars.key, "VarFileInfo");
  ASSERT_EQ(vars.children.size(), 1u);
  EXPECT_EQ(vars.children[0].key, "Translation");
  EXPECT_EQ(vars.children[0].value, (Bytes{0x00, 0x00, 0xB0, 0x04}));
}

TEST_F(Resources, ManifestHasOnlyTheCommonControlsDependency) {
  const Resource* manifest = find(kManifest, 1);
  ASSERT_NE(manifest, nullptr);
  const std::string xml(manifest->data.begin(), manifest->data.end());
  // Counts occurrences, overlapping ones too, since each search restarts one byte past the last
  // hit.
  const auto count = [&](std::string_view needle) {
    int n = 0;
    for (std::size_t at = xml.find(needle); at != std::string::npos; at = xml.find(needle, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("<dependency>"), 1);
  EXPECT_EQ(count("<assemblyIdentity"), 1);
  for (std::string_view attribute :
       {"type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
        "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
    EXPECT_EQ(count(attribute), 1) << attribute;
  // Plain substrings, so "application" also rules out any element or attribute whose name contains
  // it.
  for (std::string_view absent :
       {"trustInfo", "requestedExecutionLevel", "dpiAware", "compatibility", "application"})
    EXPECT_EQ(count(absent), 0) << absent;
}

}  // namespace
