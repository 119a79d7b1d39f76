/*
 * Checks the program's permission tables and access checks against expectations written out by
 * hand: the manifests' counts, names and default sets, the grants resolved for the main window,
 * check_access decisions on the real authority and on a small hand-built one, and wildcard label
 * patterns. The helpers turn kGrants into the page-facing command names and the allow-/deny-
 * permission names that the tests compare against.
 */
#include "shell/access.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/access_tables.hpp"

namespace tessaly::shell {
namespace {

using nlohmann::json;

// The link plug-in's URL scope, compared in order both with the manifest's allow-default-urls
// permission and with the scope a resolved opener grant carries.
const std::vector<json> kLinkScope = {
    {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};

// What the product grants the page, manifest by manifest, written out once here so that a
// wrong name in the program's own table shows. A manifest offers `offered` commands, has
// `permissions` permissions, and its default set allows exactly the `granted` ones; `withheld`
// are offered commands that the page must not get. Where granted and withheld together make
// up the offered count, every command of the manifest is named.
struct ManifestGrant {
  std::string_view manifest;
  std::size_t offered, permissions;
  std::vector<std::string_view> granted, withheld;
};
// Most rows have twice as many permissions as offered commands, one allow- and one deny- each;
// opener's 7 is 2 × 3 plus allow-default-urls.
const ManifestGrant kGrants[] = {
    {"core:app",
     15,
     30,
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"},
     {}},
    {"core:event", 4, 8, {"emit", "emit_to", "listen", "unlisten"}, {}},
    {"core:image", 5, 10, {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
    {"core:menu",
     22,
     44,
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
     {}},
    {"core:path",
     8,
     16,
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"},
     {}},
    {"core:resources", 1, 2, {"close"}, {}},
    {"core:tray",
     12,
     24,
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"},
     {}},
    {"core:webview",
     18,
     36,
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
     {}},
    {"core:window",
     78,
     156,
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"},
     {}},
    // The link plug-in's manifest has one permission more, "allow-default-urls".
    {"opener", 3, 7, {"open_url", "reveal_item_in_dir"}, {"open_path"}},
};

// The names pages call them by: "core:window" offers "plugin:window|…".
std::string full_name(std::string_view manifest, std::string_view command) {
  // Only a "core:" prefix is dropped: ("core:window", "title") gives "plugin:window|title", while
  // "opener" stays whole.
  if (manifest.starts_with("core:")) manifest.remove_prefix(5);
  return "plugin:" + std::string(manifest) + "|" + std::string(command);
}

// Underscores become hyphens after the prefix: ("allow-", "open_url") gives "allow-open-url".
std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string out(prefix);
  for (char c : command) out += c == '_' ? '-' : c;
  return out;
}

// Every granted command under its page name; the rows add up to 94, which the resolved-access test
// checks before comparing.
std::set<std::string> expected_allowed() {
  std::set<std::string> out;
  for (const ManifestGrant& g : kGrants)
    for (std::string_view command : g.granted) out.insert(full_name(g.manifest, command));
  return out;
}

TEST(PermissionManifests, CountsAndNaming) {
  const PermissionManifests m = permission_manifests();
  // Eleven is the core manifest plus the ten plug-in manifests that kGrants lists.
  ASSERT_EQ(m.size(), 11u) << "the core manifest and one per plug-in";
  ASSERT_TRUE(m.contains("core"));
  EXPECT_TRUE(m.at("core").permissions.empty());
  std::size_t total = 0;
  for (const auto& [name, man] : m) {
    EXPECT_EQ(man.default_set.name, "default") << name;
    EXPECT_EQ(man.default_set.description, "") << name;
    total += man.permissions.size();
    for (const auto& [permission, p] : man.permissions) {
      EXPECT_EQ(permission, p.name);
      // allow-default-urls names no command, only a URL scope, so it is exempt from the
      // one-command naming rule checked below.
      if (permission == "allow-default-urls") continue;
      // Every other permission allows or denies exactly one command and is named from it, e.g.
      // deny-open-url for denying open_url, with no scope of its own.
      ASSERT_EQ(p.allows.size() + p.denies.size(), 1u) << permission;
      const std::string command = p.allows.empty() ? p.denies[0] : p.allows[0];
      EXPECT_EQ(permission, permission_name(p.allows.empty() ? "deny-" : "allow-", command))
          << name;
      EXPECT_FALSE(p.scope_allow || p.scope_deny) << permission;
    }
  }
  // 333 is the sum of the permissions column in kGrants, 30+8+10+44+16+2+24+36+156+7, since core
  // has none; a permission added or dropped anywhere changes it.
  EXPECT_EQ(total, 333u);

  for (const ManifestGrant& g : kGrants) {
    ASSERT_TRUE(m.contains(std::string(g.manifest))) << g.manifest;
    const PermissionManifest& man = m.at(std::string(g.manifest));
    EXPECT_EQ(man.permissions.size(), g.permissions) << g.manifest;
    // The commands offered, as their "allow-" and their "deny-" permissions name them.
    std::set<std::string> allowed_by, denied_by;
    for (const auto& [permission, p] : man.permissions) {
      allowed_by.insert(p.allows.begin(), p.allows.end());
      denied_by.insert(p.denies.begin(), p.denies.end());
    }
    EXPECT_EQ(allowed_by.size(), g.offered) << g.manifest;
    // Every command that some permission allows must also be denied by one, so no offered command
    // lacks its deny- permission.
    EXPECT_EQ(denied_by, allowed_by) << g.manifest;
    for (const auto* named : {&g.granted, &g.withheld})
      for (std::string_view command : *named) {
        // Granted and withheld names must be real commands of the manifest, each with a deny-
        // permission.
        EXPECT_TRUE(allowed_by.contains(std::string(command))) << g.manifest << " " << command;
        EXPECT_TRUE(man.permissions.contains(permission_name("deny-", command)))
            << g.manifest << " " << command;
      }
    // The default set is the "allow-" permissions of the granted commands, of its own manifest.
    std::set<std::string> expected_members;
    for (std::string_view command : g.granted)
      expected_members.insert(permission_name("allow-", command));
    // opener's default set also holds the scope-only allow-default-urls.
    if (g.manifest == "opener") expected_members.insert("allow-default-urls");
    const std::vector<std::string>& members = man.default_set.permissions;
    EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), expected_members)
        << g.manifest;
    // Set comparison ignores repeats, so this size check catches a member listed twice.
    EXPECT_EQ(members.size(), expected_members.size()) << g.manifest << ": a member twice";
    for (const std::string& member : members)
      EXPECT_TRUE(man.permissions.contains(member)) << g.manifest << " " << member;
  }

  // Core's default set is the nine core:* manifests' default sets by qualified name, in this exact
  // order, since vectors compare element by element.
  EXPECT_EQ(m.at("core").default_set.permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(m.at("opener").default_set.permissions,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
  // allow-default-urls carries only a scope: no commands allowed or denied, an allow list equal to
  // kLinkScope and no deny list.
  const Permission& urls = m.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allows.empty());
  EXPECT_TRUE(urls.denies.empty());
  EXPECT_EQ(urls.scope_allow, kLinkScope);
  EXPECT_FALSE(urls.scope_deny);
  const Permission& open = m.at("opener").permissions.at("allow-open-url");
  EXPECT_EQ(open.allows, std::vector<std::string>{"open_url"});
  EXPECT_EQ(m.at("opener").permissions.at("deny-open-url").denies,
            std::vector<std::string>{"open_url"});
}

// Each of the 94 resolved commands has one grant, limited to the window labelled exactly "main",
// with no webview pattern, no scope key and local content only.
TEST(ResolvedAccess, NinetyFourGrantsToMainForLocalContent) {
  const auto authority = build_access_authority();
  const ResolvedAccess& r = authority->resolved();
  std::set<std::string> names;
  for (const auto& [name, grants] : r.allowed) {
    names.insert(name);
    ASSERT_EQ(grants.size(), 1u) << name;
    const CommandGrant& g = grants[0];
    EXPECT_FALSE(g.scope_key) << name;
    ASSERT_EQ(g.window_patterns.size(), 1u) << name;
    EXPECT_EQ(g.window_patterns[0].text(), "main") << name;
    EXPECT_TRUE(g.webview_patterns.empty()) << name;
    EXPECT_TRUE(g.context.local) << name;
  }
  const std::set<std::string> expected = expected_allowed();
  ASSERT_EQ(expected.size(), 94u) << "the table above";
  EXPECT_EQ(names.size(), 94u);
  // Listing the missing and unexpected names makes a failing set comparison readable.
  std::string missing, extra;
  for (const std::string& name : expected)
    if (!names.contains(name)) missing += " " + name;
  for (const std::string& name : names)
    if (!expected.contains(name)) extra += " " + name;
  EXPECT_EQ(names, expected) << "missing:" << missing << "\nunexpected:" << extra;
  // Nothing is denied and no command has its own scope; opener is the one plug-in with a scope,
  // and the program's own commands are not checked against the table.
  EXPECT_TRUE(r.denied.empty());
  EXPECT_TRUE(r.command_scopes.empty());
  ASSERT_EQ(r.plugin_scopes.size(), 1u);
  EXPECT_EQ(r.plugin_scopes.at("opener"), (ScopeLists{kLinkScope, {}}));
  EXPECT_FALSE(r.app_commands_checked);
}

TEST(CheckAccess, DecisionsForTheProgramsTables) {
  const auto authority = build_access_authority();
  // The local origin has no URL; the remote one is a page URL, and since every resolved grant is
  // local-only, plug-in and program commands from it are refused.
  const CallOrigin local{true, ""};
  const CallOrigin remote{false, "https://example.invalid/page"};
  struct Case {
    std::string_view command, window;
    const CallOrigin& origin;
    bool allowed;
  } cases[] = {
      {"plugin:window|title", "main", local, true},
      {"plugin:window|set_title", "main", local, false},
      {"plugin:opener|open_url", "main", local, true},
      {"plugin:opener|open_path", "main", local, false},
      {"plugin:opener|reveal_item_in_dir", "main", local, true},
      {"plugin:window|title", "other", local, false},
      {"plugin:window|title", "Main", local, false},
      {"plugin:window|title", "main", remote, false},
      {"plugin:opener|open_url", "main", remote, false},
      {"scan_controllers", "main", local, true},
      {"test_controller_vibration", "main", local, true},
      {"lookup_warranty", "main", local, true},
      {"scan_controllers", "main", remote, false},
      {"test_controller_vibration", "main", remote, false},
      {"lookup_warranty", "main", remote, false},
      {"plugin:window|titel", "main", local, false},
      {"plugin:window", "main", local, false},
      {"plugin:", "main", local, false},
      {"plugin:nope|title", "main", local, false},
      {"plugin:app|version", "main", local, true},
      {"plugin:app|app_hide", "main", local, false},
      {"plugin:webview|print", "main", local, false},
  };
  for (const Case& c : cases) {
    // One label serves as both window and webview; labels match case-sensitively, so "Main" is
    // refused like "other".
    const auto r = check_access(*authority, c.command, c.window, c.window, c.origin);
    EXPECT_EQ(r.has_value(), c.allowed)
        << c.command << " from " << c.window << (c.origin.local ? " local" : " remote");
    // The !r guard keeps error() from being read when a case expected refusal yet got a grant,
    // which the line above already reports.
    if (!c.allowed && !r) {
      EXPECT_EQ(r.error(), "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
  // An allowed call carries its plug-in's scope: opener's URL list, and an empty list for window.
  const auto open = check_access(*authority, "plugin:opener|open_url", "main", "main", local);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->plugin_scope.allow, kLinkScope);
  EXPECT_TRUE(open->plugin_scope.deny.empty());
  const auto title = check_access(*authority, "plugin:window|title", "main", "main", local);
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->plugin_scope.allow.empty());
  // The webview's label alone may match too, but no grant names a webview here.
  EXPECT_FALSE(check_access(*authority, "plugin:window|title", "other", "main", local));
  // The channel fetch command passes even from an unknown window and webview and a remote origin.
  EXPECT_TRUE(check_access(*authority, kChannelFetchCommand, "other", "x", remote));
}

// Builds a small authority by hand: a demo manifest whose default set allows run and denies stop,
// a remote capability for panel-* webviews on example.org subdomains, and a stop grant copied in
// from a local main-window capability.
TEST(CheckAccess, DeniedRemoteAndCheckedAppCommands) {
  PermissionManifests m;
  m["demo"].default_set = {"default", "", {"allow-run", "deny-stop"}};
  m["demo"].permissions["allow-run"] = {"allow-run", {"run"}, {}, std::nullopt, std::nullopt};
  m["demo"].permissions["allow-stop"] = {"allow-stop", {"stop"}, {}, std::nullopt, std::nullopt};
  m["demo"].permissions["deny-stop"] = {"deny-stop", {}, {"stop"}, std::nullopt, std::nullopt};
  Capability remote_cap{{}, {"panel-*"}, false, "https://*.example.org/*", {"demo:default"}};
  auto resolved = resolve_capability(m, remote_cap);
  ASSERT_TRUE(resolved) << resolved.error();
  auto more = resolve_capability(m, {{"main"}, {}, true, std::nullopt, {"demo:allow-stop"}});
  ASSERT_TRUE(more);
  // The copied grant sits beside the deny of stop from the default set, and is also stored under
  // own_command, a name without the plugin: form.
  resolved->allowed["plugin:demo|stop"] = more->allowed["plugin:demo|stop"];
  resolved->allowed["own_command"] = more->allowed["plugin:demo|stop"];
  resolved->app_commands_checked = true;
  const AccessAuthority authority(m, std::move(*resolved));

  const CallOrigin good{false, "https://a.example.org/x"};
  const CallOrigin bad{false, "https://example.com/x"};
  // The call passes only when the webview matches panel-* and the origin URL matches the
  // capability's pattern; window "w" matches nothing, as no window pattern is given.
  EXPECT_TRUE(check_access(authority, "plugin:demo|run", "w", "panel-1", good));
  EXPECT_FALSE(check_access(authority, "plugin:demo|run", "w", "panel-1", bad));
  EXPECT_FALSE(check_access(authority, "plugin:demo|run", "w", "panel-1", CallOrigin{}));
  EXPECT_FALSE(check_access(authority, "plugin:demo|run", "w", "other", good));
  // Denied by name wins over a matching grant.
  EXPECT_FALSE(check_access(authority, "plugin:demo|stop", "main", "main", CallOrigin{}));
  // With the flag set, the program's own commands go through the table even locally.
  EXPECT_TRUE(check_access(authority, "own_command", "main", "main", CallOrigin{}));
  // other_command has no grant, and with app_commands_checked set that refuses it.
  EXPECT_FALSE(check_access(authority, "other_command", "main", "main", CallOrigin{}));

  // Resolving fails on an unknown permission, an unknown manifest, and a window pattern that does
  // not compile.
  EXPECT_FALSE(resolve_capability(m, {{"main"}, {}, true, std::nullopt, {"demo:nope"}}));
  EXPECT_FALSE(resolve_capability(m, {{"main"}, {}, true, std::nullopt, {"none:default"}}));
  EXPECT_FALSE(resolve_capability(m, {{"ma[in"}, {}, true, std::nullopt, {"demo:default"}}));
}

// Glob-style rules: * matches any run including an empty one, ? exactly one character, [..] a
// class with ! for negation and a-c ranges, and ] first in a class is literal.
TEST(WildcardPattern, MatchesLabels) {
  struct Case {
    std::string_view pattern, subject;
    bool matches;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "anything", true},
      {"m*n", "main", true},
      {"m*n", "mainx", false},
      {"*-*", "a-b-c", true},
      {"?ain", "main", true},
      {"?ain", "ain", false},
      {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},
      {"[a-c]x", "bx", true},
      {"[]]", "]", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
  };
  for (const Case& c : cases) {
    auto p = WildcardPattern::compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern;
    EXPECT_EQ(p->matches(c.subject), c.matches) << c.pattern << " ~ " << c.subject;
  }
  // An unclosed class, a lone [, an unfinished negation and a reversed range all fail to compile.
  for (std::string_view bad : {"[abc", "[", "a[!", "[z-a]"})
    EXPECT_FALSE(WildcardPattern::compile(bad)) << bad;
}

}  // namespace
}  // namespace tessaly::shell
