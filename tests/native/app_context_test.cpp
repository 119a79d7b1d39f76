/*
 * Checks that build_app_context turns an asset table into the shell's whole application context:
 * configuration values, package data, window icon, asset provider and access authority. Each test
 * builds its context from stand_in_table, a table with one file, so the assertions depend only on
 * what the builder adds around it. One test passes an explicit version and development address to
 * show that a malformed value throws std::runtime_error instead of yielding a context. The last
 * two tests call parse_semver and parse_web_address directly with accepted and refused inputs.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/context.hpp"
#include "app/product.hpp"
#include "product_version.hpp"
#include "shell/access.hpp"

namespace tessaly {
namespace {

// Builds a table with one /index.html entry with no data, one displacement pair and one shared
// script hash. page_hashes gets a seed but no displacements, so no page can have hashes of its own
// and hashes_for_page returns only the shared one.
shell::AssetTable stand_in_table() {
  // The arrays are static so that the spans stored in the returned table still point at live
  // storage after this function returns.
  static constexpr shell::AssetEntry kEntries[] = {{"/index.html", {}}};
  static constexpr shell::Displacement kDisplacements[] = {{0, 0}};
  static constexpr shell::PageHash kShared[] = {{shell::PageHash::Kind::script, "'sha256-x'"}};
  shell::AssetTable t;
  t.files = {kDisplacements, kEntries, 7};
  t.shared_hashes = kShared;
  t.page_hashes.seed = 9;
  return t;
}

TEST(AppContext, ValuesOfTheConfiguration) {
  const shell::AssetTable table = stand_in_table();
  const shell::AppContext ctx = build_app_context(table);
  // The four tests that follow read one of these products of the builder: configuration, package,
  // window icon, asset provider or authority.
  const shell::AppConfig& c = ctx.config;
  EXPECT_EQ(c.product_name, "Tessaly");
  EXPECT_EQ(c.version, test::kProductVersionText);
  EXPECT_EQ(c.identifier, "com.quillfen.tessalyapp");

  ASSERT_EQ(c.app.windows.size(), 1u);
  const shell::WindowConfig& w = c.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tessaly");
  EXPECT_EQ(w.width, 1040);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 760);
  EXPECT_EQ(w.min_height, 620);
  EXPECT_TRUE(w.center);
  // Everything else at the shell's defaults: resizable, maximizable, visible, decorated.
  const shell::WindowConfig defaults;
  // Compared with a default-constructed WindowConfig so this check follows whatever default the
  // shell sets for resizable.
  EXPECT_EQ(w.resizable, defaults.resizable);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.visible &&
              w.decorations && w.focus);

  // The security section is asserted in full: no content security policy, no frozen prototype, no
  // asset protocol and the pattern string exactly as configured.
  EXPECT_FALSE(c.app.security.csp);
  EXPECT_FALSE(c.app.security.freeze_prototype);
  EXPECT_FALSE(c.app.security.asset_protocol_enabled);
  EXPECT_TRUE(c.app.security.asset_protocol_scope.empty());
  EXPECT_EQ(c.app.security.pattern, "brownfield");
  EXPECT_FALSE(c.app.with_global_script_api);

  EXPECT_EQ(c.build.frontend_dist, "../dist");
  EXPECT_EQ(c.build.dev_url, "http://localhost:5173/");
  EXPECT_TRUE(c.bundle.active);
  EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));
  EXPECT_TRUE(c.plugins.empty());

  EXPECT_EQ(ctx.package.name, "Tessaly");
  const test::VersionNumbers v = test::kProductVersion;
  // The package version is the product version with an empty pre-release and build part, so
  // kProductVersion must be a plain three-number version.
  EXPECT_EQ(ctx.package.version, (shell::SemVer{v.major, v.minor, v.patch, "", ""}));
  EXPECT_FALSE(ctx.package.authors.empty());
  EXPECT_EQ(ctx.package.description,
            "Read Xbox controller board-reported serial numbers and check cached warranty "
            "information");
  EXPECT_EQ(ctx.package.package_name, "tessaly-app");

  EXPECT_FALSE(ctx.app_icon);
  EXPECT_TRUE(ctx.plugin_global_scripts.empty());
  ASSERT_TRUE(ctx.authority);
  // The resolved permission set must hold exactly 94 entries, so adding or removing any permission
  // changes this count.
  EXPECT_EQ(ctx.authority->resolved().allowed.size(), 94u);
  // The window title command is allowed for the window and web view both labelled main, with no
  // further context.
  EXPECT_TRUE(shell::check_access(*ctx.authority, "plugin:window|title", "main", "main", {}));
}

TEST(AppContext, WindowIconIsReferencedInPlace) {
  const shell::AppContext a = build_app_context(stand_in_table());
  const shell::AppContext b = build_app_context_shim(stand_in_table());
  EXPECT_EQ(a.default_window_icon.width, 16u);
  EXPECT_EQ(a.default_window_icon.height, 16u);
  ASSERT_EQ(a.default_window_icon.rgba.size(), 1024u);
  // Both builders hand out the same pixel buffer address, which shows the icon is referenced
  // rather than decoded into each context.
  EXPECT_EQ(a.default_window_icon.rgba.data(), b.default_window_icon.rgba.data());
  // A picture, not a blank: some opaque and some transparent pixels (the rounded corners).
  int opaque = 0, clear = 0;
  // 16 × 16 pixels × 4 bytes give 1024 bytes. Starting at index 3 and stepping by 4 reads the
  // alpha byte of each of the 256 pixels.
  for (std::size_t i = 3; i < 1024; i += 4) {
    opaque += a.default_window_icon.rgba[i] == 255;
    clear += a.default_window_icon.rgba[i] == 0;
  }
  EXPECT_GT(opaque, 50);
  EXPECT_GT(clear, 0);
}

TEST(AppContext, AssetProviderBoxesACopyOfTheTable) {
  const shell::AssetTable table = stand_in_table();
  const shell::AppContext ctx = build_app_context(table);
  ASSERT_TRUE(ctx.assets);
  const auto listed = ctx.assets->list_assets();
  ASSERT_EQ(listed.size(), 1u);
  // The provider's copy of the table keeps the same string_view, so the listed path points at the
  // static entry's characters.
  EXPECT_EQ(listed[0].first.data(), table.files.entries[0].path.data());
  const auto hashes = ctx.assets->hashes_for_page("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].source, "'sha256-x'");
  // Called only to show that preparing a table with one empty entry returns normally.
  ctx.assets->prepare_assets();
}

// The packaging section names its icons relative to the configuration's folder, app/.
TEST(AppContext, PackagingIconsLieBesideTheConfiguration) {
  const shell::AppContext ctx = build_app_context(stand_in_table());
  // Guards against an empty list, which would make the loop below pass without checking anything.
  ASSERT_FALSE(ctx.config.bundle.icons.empty());
  for (const std::string& icon : ctx.config.bundle.icons)
    EXPECT_TRUE(std::ifstream(TESSALY_SOURCE_DIR "/app/" + icon)) << icon;
}

TEST(AppContext, BadVersionOrAddressStopsTheBuild) {
  // A bad address goes with the product's own version, so that only the address is at fault.
  struct Case {
    // message is searched for as a substring of what(), so only the distinctive part of each error
    // needs to be listed.
    std::string_view version, dev_url, message;
  } cases[] = {
      {"0.3", "http://localhost:5173", "invalid version \"0.3\": unexpected end of input"},
      {"00.3.0", "http://localhost:5173", "invalid leading zero in major version number"},
      {"0.3.0-", "http://localhost:5173", "empty identifier segment in pre-release"},
      {product::kVersion, "//localhost:5173",
       "invalid development address \"//localhost:5173\": relative"},
      {product::kVersion, "not an address", "invalid character in URL"},
      {product::kVersion, "http://", "empty host"},
      {product::kVersion, "http://localhost:99999", "invalid port number"},
  };
  for (const Case& c : cases) {
    try {
      // The second argument replaces the product's version and development address for this build
      // only.
      build_app_context(stand_in_table(), {c.version, c.dev_url});
      // Reached only when no exception was thrown, which counts as a failure for every case.
      ADD_FAILURE() << c.version << " " << c.dev_url << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.version << " " << c.dev_url << ": " << e.what();
    }
  }
}

// 18446744073709551615 is the largest 64-bit unsigned value, so the next number must be refused
// rather than wrap. Leading zeros are refused in the numbers and in numeric pre-release parts,
// while build metadata such as 007 is kept.
TEST(SemVer, ParsesTheStandardForms) {
  struct Case {
    std::string_view text;
    bool ok;
    shell::SemVer value;
  } cases[] = {
      {"0.3.0", true, {0, 3, 0, "", ""}},
      {"1.22.333", true, {1, 22, 333, "", ""}},
      {"1.0.0-alpha.1", true, {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7+exp.sha.5114f85", true, {1, 0, 0, "0.3.7", "exp.sha.5114f85"}},
      {"1.0.0+007", true, {1, 0, 0, "", "007"}},
      {"18446744073709551615.0.0", true, {18446744073709551615ULL, 0, 0, "", ""}},
      {"18446744073709551616.0.0", false, {}},
      {"", false, {}},
      {"1", false, {}},
      {"1.0", false, {}},
      {"1.0.0.0", false, {}},
      {"01.0.0", false, {}},
      {"1.0.0-01", false, {}},
      {"1.0.0-a..b", false, {}},
      {"1.0.0+", false, {}},
      {"v1.0.0", false, {}},
      {" 1.0.0", false, {}},
      {"1.0.0-é", false, {}},
  };
  for (const Case& c : cases) {
    const auto v = shell::parse_semver(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    // The value is compared only when parsing succeeded and was expected to, so a wrong success is
    // reported once, by the line above.
    if (v && c.ok) {
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
}

// Accepted addresses come back normalized: scheme and host in lower case, port 80 dropped for
// http, user info removed and an empty path written as /. An IPv6 host keeps its brackets, and an
// unterminated bracket is refused.
TEST(WebAddress, ParsesAbsoluteAddresses) {
  struct Case {
    std::string_view text, full;  // full empty: refused
  } cases[] = {
      {"http://localhost:5173", "http://localhost:5173/"},
      {"HTTP://LocalHost:80/a?b#c", "http://localhost/a?b#c"},
      {"https://user@example.org:8443/x", "https://example.org:8443/x"},
      {"http://[::1]:3000/", "http://[::1]:3000/"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"localhost:5173", "localhost:5173"},
      {"/relative", ""},
      {"5173:x", ""},
      {"http://", ""},
      {"http:", ""},
      {"http://host:port", ""},
      {"http://ho st", ""},
      {"http://[::1", ""},
  };
  for (const Case& c : cases) {
    const auto a = shell::parse_web_address(c.text);
    EXPECT_EQ(a.has_value(), !c.full.empty()) << c.text;
    if (a && !c.full.empty()) {
      EXPECT_EQ(a->text(), c.full) << c.text;
    }
  }
}

}  // namespace
}  // namespace tessaly
