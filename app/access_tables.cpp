/*
 * Builds the access tables from a fixed catalogue of plug-ins. Each catalogue entry becomes one
 * manifest: every command gets an "allow-" and a "deny-" permission, and the entry's defaults
 * become that manifest's default set. The opener manifest also gets a URL-scope permission. A
 * "core" manifest whose default set names each core plug-in's default set is added alongside them.
 * The one capability grants window "main" the core and opener default sets, and
 * build_access_authority resolves it against the manifests and wraps both in a shared read-only
 * authority.
 */
#include "app/access_tables.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace tessaly {

// The vector is a function-local static, so it is built once on the first call and returned by
// reference after that. Its string_views point at string literals, which live for the whole
// program. In each entry, every default must also be listed among the commands. Otherwise the
// default set would name an "allow-" permission that the manifest never defines.
const std::vector<PluginCatalogue>& plugin_catalogues() {
  static const std::vector<PluginCatalogue> kCatalogues = {
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon",
        "fetch_data_store_identifiers", "identifier", "name", "register_listener",
        "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "shell_version", "supports_multiple_windows", "version"},
       {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
        "remove_listener", "supports_multiple_windows"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"listen", "unlisten", "emit", "emit_to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"}},
      {"core:resources", {"close"}, {"close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"},
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
        "set_show_menu_on_left_click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"get_all_windows",    "scale_factor",
        "inner_position",     "outer_position",
        "inner_size",         "outer_size",
        "is_fullscreen",      "is_minimized",
        "is_maximized",       "is_focused",
        "is_decorated",       "is_resizable",
        "is_maximizable",     "is_minimizable",
        "is_closable",        "is_visible",
        "is_enabled",         "title",
        "current_monitor",    "primary_monitor",
        "monitor_from_point", "available_monitors",
        "cursor_position",    "theme",
        "is_always_on_top",   "activity_name",
        "scene_identifier",   "internal_toggle_maximize"}},
      {kOpenerPlugin,
       {"open_path", "open_url", "reveal_item_in_dir"},
       {"open_url", "reveal_item_in_dir"}},
  };
  return kCatalogues;
}

namespace {

// The core manifest's default set names these, in this order.
constexpr std::string_view kCoreDefaultOrder[] = {"core:path",      "core:event", "core:window",
                                                  "core:webview",   "core:app",   "core:image",
                                                  "core:resources", "core:menu",  "core:tray"};

// Swaps each underscore in the command for a hyphen and puts the prefix in front. No other
// characters change. For example, ("allow-", "set_app_theme") gives "allow-set-app-theme".
std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string out(prefix);
  for (char c : command) out += c == '_' ? '-' : c;
  return out;
}

// Every default set has the name "default" and an empty second field. The member order is kept as
// it is given.
shell::PermissionSet default_set(std::vector<std::string> members) {
  return {"default", "", std::move(members)};
}

}  // namespace

// Manifests are keyed by name: "core", and then each catalogue's own name, such as "core:window"
// or "opener".
shell::PermissionManifests permission_manifests() {
  shell::PermissionManifests out;
  std::vector<std::string> core_members;
  // Each core plug-in name gets ":default" added, so "core:path" becomes "core:path:default". The
  // order follows kCoreDefaultOrder.
  for (std::string_view m : kCoreDefaultOrder) core_members.push_back(std::string(m) + ":default");
  // The core manifest defines no permissions of its own. It only groups the core plug-ins' default
  // sets.
  out["core"] = {default_set(std::move(core_members)), {}};

  for (const PluginCatalogue& c : plugin_catalogues()) {
    shell::PermissionManifest m;
    for (std::string_view command : c.commands) {
      const std::string allow = permission_name("allow-", command);
      const std::string deny = permission_name("deny-", command);
      // The allow permission lists the command in its first list and the deny permission lists it
      // in its second. Both leave the last two fields empty. For "open_url" this gives
      // "allow-open-url" and "deny-open-url". A command listed twice would just rewrite the same
      // two keys.
      m.permissions[allow] = {allow, {std::string(command)}, {}, std::nullopt, std::nullopt};
      m.permissions[deny] = {deny, {}, {std::string(command)}, std::nullopt, std::nullopt};
    }
    std::vector<std::string> members;
    // The members follow the catalogue's defaults order. For opener they are "allow-open-url" and
    // then "allow-reveal-item-in-dir". "open_path" is left out, so it is not allowed by default.
    for (std::string_view command : c.defaults)
      members.push_back(permission_name("allow-", command));
    // Only the opener manifest gets "allow-default-urls". It names no commands and carries four
    // URL patterns as scope: mailto, tel, http and https. It is added to the end of opener's
    // default set.
    if (c.manifest == kOpenerPlugin) {
      const std::string urls = "allow-default-urls";
      m.permissions[urls] = {urls,
                             {},
                             {},
                             std::vector<nlohmann::json>{{{"url", "mailto:*"}},
                                                         {{"url", "tel:*"}},
                                                         {{"url", "http://*"}},
                                                         {{"url", "https://*"}}},
                             std::nullopt};
      members.push_back(urls);
    }
    m.default_set = default_set(std::move(members));
    // If a catalogue name were repeated, a later entry would replace the earlier one's manifest.
    out[std::string(c.manifest)] = std::move(m);
  }
  return out;
}

// The window label "main" matches the label that main_window() in the context gives the program's
// only window.
shell::Capability main_capability() {
  shell::Capability c;
  c.windows = {"main"};
  c.local = true;
  c.permissions = {"core:default", std::string(kOpenerPlugin) + ":default"};
  return c;
}

// If resolution fails, the resolver's error text becomes the exception message. On success,
// app_commands_checked is set to false on the resolved table before it is returned.
shell::ResolvedAccess resolved_access(const shell::PermissionManifests& manifests) {
  auto resolved = shell::resolve_capability(manifests, main_capability());
  if (!resolved) throw std::runtime_error(resolved.error());
  resolved->app_commands_checked = false;
  return std::move(*resolved);
}

// resolve_capability reads the manifests through a reference. That is why the resolution is
// computed first, and only then are the manifests moved into the authority.
std::shared_ptr<const shell::AccessAuthority> build_access_authority() {
  shell::PermissionManifests manifests = permission_manifests();
  shell::ResolvedAccess resolved = resolved_access(manifests);
  return std::make_shared<const shell::AccessAuthority>(std::move(manifests), std::move(resolved));
}

}  // namespace tessaly
