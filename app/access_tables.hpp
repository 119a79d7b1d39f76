// This program's access tables: the permission manifests of the shell's built-in plug-ins
// and of the link-opening plug-in, and the one capability that grants window "main" (local
// content only) the core default set and the link plug-in's default set.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/access.hpp"

namespace tessaly {

// The link-opening plug-in's name, as its commands are called ("plugin:opener|open_url").
inline constexpr std::string_view kOpenerPlugin = "opener";

// One plug-in's catalogue: every command it offers and the ones its default set allows
// (in the default set's order). The manifests are made from these.
struct PluginCatalogue {
  std::string_view manifest;  // "core:window", …, or kOpenerPlugin
  std::vector<std::string_view> commands;
  std::vector<std::string_view> defaults;
};
const std::vector<PluginCatalogue>& plugin_catalogues();

shell::PermissionManifests permission_manifests();
shell::Capability main_capability();
// The resolved table of main_capability(); throws std::runtime_error if it cannot be made.
shell::ResolvedAccess resolved_access(const shell::PermissionManifests& manifests);
std::shared_ptr<const shell::AccessAuthority> build_access_authority();

}  // namespace tessaly
