/*
 * Puts together the shell's application context. The configuration has one centered "main" window,
 * the development address, the bundle icons and the package information. The context also points
 * at the compiled-in window icon, holds a new access authority, and has an asset provider over the
 * given table. The version and development-address texts are parsed first, and either one failing
 * to parse throws std::runtime_error. The texts come either from default_context_texts() or from a
 * caller's ContextTexts.
 */
#include "app/context.hpp"

#include <memory>
#include <stdexcept>
#include <string>

#include "app/access_tables.hpp"
#include "app/product.hpp"

namespace tessaly {
namespace {

// The configuration is written here and nowhere else, apart from the product's identity
// (name, version, identifier, description), which the build states once for all that it
// writes: app/product.hpp.
constexpr std::string_view kDevUrl = "http://localhost:5173";
constexpr std::string_view kAuthors = "Ilse Marrow";
constexpr std::string_view kPackageName = "tessaly-app";

// The default window icon stays in the executable's constant data; the context points at it.
constexpr std::uint8_t kWindowIcon[16 * 16 * 4] = {
#include "app/icons/window_icon.inc"
};

// The label "main" is the window that main_capability() grants permissions to. The window opens at
// 1040 by 820, cannot be made smaller than 760 by 620, and is centered.
shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(product::kName);
  w.width = 1040;
  w.height = 820;
  w.min_width = 760;
  w.min_height = 620;
  w.center = true;
  return w;
}

}  // namespace

ContextTexts default_context_texts() { return {product::kVersion, kDevUrl}; }

shell::AppContext build_app_context(const shell::AssetTable& asset_table,
                                    const ContextTexts& texts) {
  shell::AppConfig config;
  config.product_name = std::string(product::kName);
  config.version = std::string(texts.version);
  config.identifier = std::string(product::kIdentifier);

  config.app.windows.push_back(main_window());
  config.app.security = shell::SecurityConfig{};
  config.app.with_global_script_api = false;

  // The address is parsed, not copied as it is, so a bad text stops the build here. The
  // configuration stores the parsed address's own text.
  const auto dev_url = shell::parse_web_address(texts.dev_url);
  if (!dev_url)
    throw std::runtime_error("invalid development address \"" + std::string(texts.dev_url) +
                             "\": " + dev_url.error());
  config.build.frontend_dist = "../dist";
  config.build.dev_url = dev_url->text();

  config.bundle.active = true;
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.plugins = {};

  auto assets = std::make_unique<shell::TableAssetProvider>(asset_table);

  // The configuration keeps the version text exactly as given, while the package gets the parsed
  // semantic version. Both come from the same texts.version.
  const auto version = shell::parse_semver(texts.version);
  if (!version)
    throw std::runtime_error("invalid version \"" + std::string(texts.version) +
                             "\": " + version.error());
  shell::PackageInfo package{std::string(product::kName), *version, kAuthors, product::kDescription,
                             kPackageName};

  shell::AppContext context;
  context.config = std::move(config);
  context.package = std::move(package);
  context.app_icon = std::nullopt;
  // The pixel array holds 16 × 16 × 4 = 1024 bytes, which is four bytes per pixel.
  context.default_window_icon = {kWindowIcon, 16, 16};
  // Each call builds its own authority from freshly made manifests.
  context.authority = build_access_authority();
  context.assets = std::move(assets);
  context.plugin_global_scripts = {};
  return context;
}

shell::AppContext build_app_context(const shell::AssetTable& asset_table) {
  return build_app_context(asset_table, default_context_texts());
}

// Forwards to the one-argument overload, which uses default_context_texts().
shell::AppContext build_app_context_shim(const shell::AssetTable& asset_table) {
  return build_app_context(asset_table);
}

}  // namespace tessaly
