#include "shell/access.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app/access_tables.hpp"

namespace tessaly::shell {
namespace {

using nlohmann::json;

const std::vector<json> kLinkScope = {
    {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};

// The granted commands: every default-set command of every catalogue, named the way pages
// call them ("core:window" offers "plugin:window|…").
std::set<std::string> expected_allowed() {
  std::set<std::string> out;
  for (const PluginCatalogue& c : plugin_catalogues()) {
    std::string_view plugin = c.manifest;
    if (plugin.starts_with("core:")) plugin.remove_prefix(5);
    for (std::string_view command : c.defaults)
      out.insert("plugin:" + std::string(plugin) + "|" + std::string(command));
  }
  return out;
}

TEST(PermissionManifests, CountsAndNaming) {
  const PermissionManifests m = permission_manifests();
  struct Case {
    std::string name;
    std::size_t permissions, defaults;
  } cases[] = {{"core", 0, 9},           {"core:app", 30, 8},   {"core:event", 8, 4},
               {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
               {"core:resources", 2, 1}, {"core:tray", 24, 12}, {"core:webview", 36, 4},
               {"core:window", 156, 28}, {"opener", 7, 3}};
  ASSERT_EQ(m.size(), 11u);
  std::size_t total = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(m.contains(c.name)) << c.name;
    const PermissionManifest& man = m.at(c.name);
    EXPECT_EQ(man.permissions.size(), c.permissions) << c.name;
    EXPECT_EQ(man.default_set.name, "default") << c.name;
    EXPECT_EQ(man.default_set.description, "") << c.name;
    EXPECT_EQ(man.default_set.permissions.size(), c.defaults) << c.name;
    total += man.permissions.size();
    for (const auto& [name, p] : man.permissions) {
      EXPECT_EQ(name, p.name);
      if (name == "allow-default-urls") continue;
      ASSERT_EQ(p.allows.size() + p.denies.size(), 1u) << name;
      std::string command = p.allows.empty() ? p.denies[0] : p.allows[0];
      for (char& ch : command)
        if (ch == '_') ch = '-';
      EXPECT_EQ(name, (p.allows.empty() ? "deny-" : "allow-") + command) << c.name;
      EXPECT_FALSE(p.scope_allow || p.scope_deny) << name;
    }
    // Every member of a plug-in's default set is an "allow-" permission of its own.
    if (c.name == "core") continue;
    for (const std::string& member : man.default_set.permissions) {
      EXPECT_TRUE(member.starts_with("allow-")) << member;
      EXPECT_TRUE(man.permissions.contains(member)) << c.name << " " << member;
    }
  }
  EXPECT_EQ(total, 333u);
  EXPECT_EQ(m.at("core").default_set.permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(m.at("opener").default_set.permissions,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
  const Permission& urls = m.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allows.empty());
  EXPECT_TRUE(urls.denies.empty());
  EXPECT_EQ(urls.scope_allow, kLinkScope);
  const Permission& open = m.at("opener").permissions.at("allow-open-url");
  EXPECT_EQ(open.allows, std::vector<std::string>{"open_url"});
  EXPECT_EQ(m.at("opener").permissions.at("deny-open-url").denies,
            std::vector<std::string>{"open_url"});
}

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
  EXPECT_EQ(names.size(), 94u);
  EXPECT_EQ(names, expected_allowed());
  EXPECT_TRUE(r.denied.empty());
  EXPECT_TRUE(r.command_scopes.empty());
  ASSERT_EQ(r.plugin_scopes.size(), 1u);
  EXPECT_EQ(r.plugin_scopes.at("opener"), (ScopeLists{kLinkScope, {}}));
  EXPECT_FALSE(r.app_commands_checked);
}

TEST(CheckAccess, DecisionsForTheProgramsTables) {
  const auto authority = build_access_authority();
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
    const auto r = check_access(*authority, c.command, c.window, c.window, c.origin);
    EXPECT_EQ(r.has_value(), c.allowed)
        << c.command << " from " << c.window << (c.origin.local ? " local" : " remote");
    if (!c.allowed && !r) {
      EXPECT_EQ(r.error(), "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
  const auto open = check_access(*authority, "plugin:opener|open_url", "main", "main", local);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->plugin_scope.allow, kLinkScope);
  EXPECT_TRUE(open->plugin_scope.deny.empty());
  const auto title = check_access(*authority, "plugin:window|title", "main", "main", local);
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->plugin_scope.allow.empty());
  // The webview's label alone may match too, but no grant names a webview here.
  EXPECT_FALSE(check_access(*authority, "plugin:window|title", "other", "main", local));
  EXPECT_TRUE(check_access(*authority, kChannelFetchCommand, "other", "x", remote));
}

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
  resolved->allowed["plugin:demo|stop"] = more->allowed["plugin:demo|stop"];
  resolved->allowed["own_command"] = more->allowed["plugin:demo|stop"];
  resolved->app_commands_checked = true;
  const AccessAuthority authority(m, std::move(*resolved));

  const CallOrigin good{false, "https://a.example.org/x"};
  const CallOrigin bad{false, "https://example.com/x"};
  EXPECT_TRUE(check_access(authority, "plugin:demo|run", "w", "panel-1", good));
  EXPECT_FALSE(check_access(authority, "plugin:demo|run", "w", "panel-1", bad));
  EXPECT_FALSE(check_access(authority, "plugin:demo|run", "w", "panel-1", CallOrigin{}));
  EXPECT_FALSE(check_access(authority, "plugin:demo|run", "w", "other", good));
  // Denied by name wins over a matching grant.
  EXPECT_FALSE(check_access(authority, "plugin:demo|stop", "main", "main", CallOrigin{}));
  // With the flag set, the program's own commands go through the table even locally.
  EXPECT_TRUE(check_access(authority, "own_command", "main", "main", CallOrigin{}));
  EXPECT_FALSE(check_access(authority, "other_command", "main", "main", CallOrigin{}));

  EXPECT_FALSE(resolve_capability(m, {{"main"}, {}, true, std::nullopt, {"demo:nope"}}));
  EXPECT_FALSE(resolve_capability(m, {{"main"}, {}, true, std::nullopt, {"none:default"}}));
  EXPECT_FALSE(resolve_capability(m, {{"ma[in"}, {}, true, std::nullopt, {"demo:default"}}));
}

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
  for (std::string_view bad : {"[abc", "[", "a[!", "[z-a]"})
    EXPECT_FALSE(WildcardPattern::compile(bad)) << bad;
}

}  // namespace
}  // namespace tessaly::shell
