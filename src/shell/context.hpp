// The application context: everything the shell is given at start-up, compiled in.
// Built once on the context thread, then owned by the shell and never changed.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access.hpp"
#include "shell/asset_table.hpp"

namespace tessaly::shell {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool decorations = true;
  bool focus = true;
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, referenced in place
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct SecurityConfig {
  std::optional<std::string> csp;  // none: no policy is added to responses
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  std::string pattern = "brownfield";  // the plain pattern, no isolation page
};

struct AppSection {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_script_api = false;
};

// A parsed absolute web address.
struct WebAddress {
  std::string scheme;  // lower-case, without ':'
  std::string host;    // lower-case; empty for addresses without an authority
  std::optional<std::uint16_t> port;
  std::string path;  // "/" at least for addresses with an authority
  std::string query, fragment;
  std::string text() const;  // the address written out in full
  friend bool operator==(const WebAddress&, const WebAddress&) = default;
};

// Absolute addresses only ("scheme:…"); http, https, ws, wss and ftp need a host. The error
// says what is wrong ("relative URL without a base", "empty host", "invalid port number", …).
std::expected<WebAddress, std::string> parse_web_address(std::string_view text);

struct BuildSection {
  std::string frontend_dist;  // relative to the configuration's folder
  std::string dev_url;        // parsed when the context is built; its full form
};

struct BundleSection {
  bool active = false;
  std::vector<std::string> icons;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // also names the web view's data folder
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  std::map<std::string, nlohmann::json> plugins;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH[-PRE][+BUILD], no leading zeros in numbers.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  std::optional<std::vector<std::uint8_t>> app_icon;  // none in this program
  Icon default_window_icon;
  std::shared_ptr<const AccessAuthority> authority;
  std::unique_ptr<AssetProvider> assets;
  std::vector<std::string> plugin_global_scripts;
};

}  // namespace tessaly::shell
