// The access authority: decides whether a page may call a shell plug-in command.
//
// It is made from two tables: the permission manifests (what each plug-in offers) and the
// resolved access table (which commands are granted to which windows, with their scopes).
// resolve_capability() turns a capability (windows, context, permission names) into the
// resolved table.
// Thread-safety: read-only after construction; any number of threads may ask at once.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::shell {

// Where a call comes from: the application's own pages, or a remote URL.
struct CallOrigin {
  bool local = true;
  std::string url;  // when remote
};

struct ScopeLists {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
  friend bool operator==(const ScopeLists&, const ScopeLists&) = default;
};

// What a plug-in command receives when the call goes ahead.
struct AccessGrant {
  ScopeLists plugin_scope;
};

// A wildcard pattern over labels or URLs: '*' any run of characters, '?' one character,
// '[…]' / '[!…]' a set with ranges. Everything else stands for itself.
class WildcardPattern {
 public:
  static std::expected<WildcardPattern, std::string> compile(std::string_view text);
  bool matches(std::string_view subject) const;
  const std::string& text() const { return text_; }

 private:
  struct Token {
    enum class Kind { literal, any_one, any_run, set } kind;
    char literal = 0;
    bool negated = false;
    std::vector<std::pair<char, char>> ranges;
  };
  std::string text_;
  std::vector<Token> tokens_;
};

struct Permission {
  std::string name;
  std::vector<std::string> allows;
  std::vector<std::string> denies;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
};

struct PermissionSet {
  std::string name;
  std::string description;
  std::vector<std::string> permissions;  // member names, in order
};

struct PermissionManifest {
  PermissionSet default_set;
  std::map<std::string, Permission> permissions;
};

// By manifest name: "core", "core:app", …, and each plug-in's own name.
using PermissionManifests = std::map<std::string, PermissionManifest>;

struct ExecutionContext {
  bool local = true;
  std::optional<WildcardPattern> url;  // for remote grants
};

struct CommandGrant {
  std::optional<std::uint64_t> scope_key;
  std::vector<WildcardPattern> window_patterns;
  std::vector<WildcardPattern> webview_patterns;
  ExecutionContext context;
};

struct ResolvedAccess {
  std::map<std::string, std::vector<CommandGrant>> allowed;  // by full command name
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists> plugin_scopes;  // by plug-in name
  bool app_commands_checked = false;
};

// The grant of a set of permissions to some windows, for local or remote content.
struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::optional<std::string> remote_url;
  // "manifest:permission" or "manifest:set", e.g. "core:default".
  std::vector<std::string> permissions;
};

// Expands the capability's permissions through the sets they name and collects their
// commands and scopes. An unknown name or a pattern that does not compile is an error.
std::expected<ResolvedAccess, std::string> resolve_capability(const PermissionManifests& manifests,
                                                              const Capability& capability);

// "plugin:<name>|<command>" for a command offered by the manifest `manifest_name`
// ("core:window" offers the "window" plug-in's commands).
std::string full_command_name(std::string_view manifest_name, std::string_view command);

class AccessAuthority {
 public:
  AccessAuthority(PermissionManifests manifests, ResolvedAccess resolved);

  // The grants of `command` that match the caller, or nullopt when none does.
  std::optional<std::vector<const CommandGrant*>> matching_grants(std::string_view command,
                                                                  std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  const CallOrigin& origin) const;

  const PermissionManifests& manifests() const { return manifests_; }
  const ResolvedAccess& resolved() const { return resolved_; }

 private:
  PermissionManifests manifests_;
  ResolvedAccess resolved_;
};

// The shell's internal command that fetches channel data: never refused.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__CHANNEL__|fetch";

// Decision for one command call: the grant, or the refusal text
// "Command {name} not allowed by ACL". Plug-in commands ("plugin:…|…") are always checked;
// the program's own commands only for remote callers or when app_commands_checked is set.
std::expected<AccessGrant, std::string> check_access(const AccessAuthority& authority,
                                                     std::string_view command,
                                                     std::string_view window_label,
                                                     std::string_view webview_label,
                                                     const CallOrigin& origin);

}  // namespace tessaly::shell
