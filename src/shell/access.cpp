/*
 * Turns capabilities into a table of allowed and denied commands and decides single calls against
 * it. WildcardPattern compiles glob text to tokens once, then matches by scanning forward and
 * falling back to the last star. resolve_capability expands permission names through default sets,
 * copies one CommandGrant onto each collected command and gathers plug-in scopes. check_access
 * applies the deny list, then matching_grants, then attaches the plug-in's scopes.
 */
#include "shell/access.hpp"

#include <algorithm>
#include <functional>
#include <set>

namespace tessaly::shell {

// Each character becomes one token except a bracket set, which runs to its closing ']': "w[0-9]?"
// gives literal, set, any_one.
std::expected<WildcardPattern, std::string> WildcardPattern::compile(std::string_view text) {
  WildcardPattern p;
  p.text_ = std::string(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    Token t;
    const char c = text[i];
    if (c == '*') {
      t.kind = Token::Kind::any_run;
    } else if (c == '?') {
      t.kind = Token::Kind::any_one;
    } else if (c == '[') {
      t.kind = Token::Kind::set;
      std::size_t j = i + 1;
      if (j < text.size() && text[j] == '!') {
        t.negated = true;
        ++j;
      }
      // A ']' right after the opening is a member, as in shell patterns.
      const std::size_t first = j;
      while (j < text.size() && (text[j] != ']' || j == first)) {
        // A member, '-' and a non-']' character form a range: "[a-c]" gives (a,c), but "[a-]"
        // gives members 'a' and '-'.
        if (j + 2 < text.size() && text[j + 1] == '-' && text[j + 2] != ']') {
          if (text[j] > text[j + 2])
            return std::unexpected("invalid range in pattern \"" + p.text_ + "\"");
          t.ranges.emplace_back(text[j], text[j + 2]);
          j += 3;
        } else {
          t.ranges.emplace_back(text[j], text[j]);
          ++j;
        }
      }
      // Running out of text fails; in "[]" the ']' counts as a member, so it fails too.
      if (j >= text.size()) return std::unexpected("unclosed '[' in pattern \"" + p.text_ + "\"");
      i = j;
    } else {
      t.kind = Token::Kind::literal;
      t.literal = c;
    }
    p.tokens_.push_back(std::move(t));
  }
  return p;
}

bool WildcardPattern::matches(std::string_view subject) const {
  // Iterative matching with one backtrack point for the last '*': linear for labels.
  std::size_t t = 0, s = 0;
  std::optional<std::size_t> star_t, star_s;
  const auto one = [&](const Token& tok, char c) {
    switch (tok.kind) {
      case Token::Kind::literal:
        return tok.literal == c;
      case Token::Kind::any_one:
        return true;
      case Token::Kind::set: {
        const bool in = std::any_of(tok.ranges.begin(), tok.ranges.end(),
                                    [&](auto r) { return c >= r.first && c <= r.second; });
        return in != tok.negated;
      }
      case Token::Kind::any_run:
        break;
    }
    return false;
  };
  // For "a*c" against "abcc": 'a' matches, the star is recorded at s=1, 'c' fails on 'b' so the
  // star takes it; 'c' matches at s=2, the spent pattern meets s=3, the star takes one more and
  // 'c' matches last.
  while (s < subject.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run) {
      star_t = t++;
      star_s = s;
    } else if (t < tokens_.size() && one(tokens_[t], subject[s])) {
      ++t;
      ++s;
    } else if (star_t) {
      // On a mismatch the last star swallows one more character and matching restarts after it;
      // earlier stars are never retried.
      t = *star_t + 1;
      s = ++*star_s;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run) ++t;
  return t == tokens_.size();
}

// Only "core:" is dropped: ("core:window", "close") gives "plugin:window|close", ("fs", "read")
// gives "plugin:fs|read".
std::string full_command_name(std::string_view manifest_name, std::string_view command) {
  std::string_view plugin = manifest_name;
  if (plugin.starts_with("core:")) plugin.remove_prefix(5);
  std::string out = "plugin:";
  out += plugin;
  out += '|';
  out += command;
  return out;
}

namespace {

// Stripped as in full_command_name, so plugin_scopes keys equal the name check_access cuts from
// the command.
std::string_view plugin_of(std::string_view manifest_name) {
  return manifest_name.starts_with("core:") ? manifest_name.substr(5) : manifest_name;
}

std::expected<std::vector<WildcardPattern>, std::string> compile_all(
    const std::vector<std::string>& texts) {
  std::vector<WildcardPattern> out;
  for (const std::string& t : texts) {
    auto p = WildcardPattern::compile(t);
    if (!p) return std::unexpected(p.error());
    out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace

std::expected<ResolvedAccess, std::string> resolve_capability(const PermissionManifests& manifests,
                                                              const Capability& capability) {
  struct Found {
    std::string manifest;
    const Permission* permission;
  };
  std::vector<Found> found;
  // Keyed "manifest:member" and marked before descending, so a repeated permission is collected
  // once and cyclic sets end.
  std::set<std::string> visited;
  std::string error;

  // A name inside a manifest's set is local to that manifest unless it names another one.
  std::function<bool(const std::string&, const std::string&)> expand =
      [&](const std::string& name, const std::string& within) -> bool {
    std::string manifest = within, member = name;
    // The last colon splits: "core:app:default" is manifest "core:app", member "default"; a bare
    // name keeps the enclosing manifest, "" at top level.
    if (const std::size_t colon = name.rfind(':'); colon != std::string::npos) {
      manifest = name.substr(0, colon);
      member = name.substr(colon + 1);
    }
    const auto m = manifests.find(manifest);
    if (m == manifests.end()) {
      error = "unknown permission \"" + name + "\"";
      return false;
    }
    if (!visited.insert(manifest + ":" + member).second) return true;
    // A name equal to the default set's name always means the set, shadowing a same-named
    // permission.
    if (member == m->second.default_set.name) {
      for (const std::string& inner : m->second.default_set.permissions)
        if (!expand(inner, manifest)) return false;
      return true;
    }
    const auto p = m->second.permissions.find(member);
    if (p == m->second.permissions.end()) {
      error = "unknown permission \"" + name + "\"";
      return false;
    }
    found.push_back({manifest, &p->second});
    return true;
  };
  for (const std::string& name : capability.permissions)
    if (!expand(name, "")) return std::unexpected(error);

  // Compiled after expansion, so an unknown permission is reported before a bad pattern.
  auto windows = compile_all(capability.windows);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = compile_all(capability.webviews);
  if (!webviews) return std::unexpected(webviews.error());
  ExecutionContext context{capability.local, std::nullopt};
  if (!capability.local) {
    // A remote capability without a URL gets "*", matching any address; local ones keep none.
    auto url = WildcardPattern::compile(capability.remote_url.value_or("*"));
    if (!url) return std::unexpected(url.error());
    context.url = std::move(*url);
  }
  // One grant, without a scope key, is copied into each command entry below.
  const CommandGrant grant{std::nullopt, *windows, *webviews, context};

  // app_commands_checked stays false, so check_access passes local calls of the program's own
  // commands.
  ResolvedAccess out;
  for (const Found& f : found) {
    for (const std::string& c : f.permission->allows)
      out.allowed[full_command_name(f.manifest, c)].push_back(grant);
    for (const std::string& c : f.permission->denies)
      out.denied[full_command_name(f.manifest, c)].push_back(grant);
    const bool scoped = f.permission->scope_allow || f.permission->scope_deny;
    if (scoped && f.permission->allows.empty() && f.permission->denies.empty()) {
      // A permission that names no command scopes the whole plug-in.
      ScopeLists& scope = out.plugin_scopes[std::string(plugin_of(f.manifest))];
      // Command-less permissions of one plug-in append in expansion order; manifests "core:x" and
      // "x" share the key "x".
      if (f.permission->scope_allow)
        scope.allow.insert(scope.allow.end(), f.permission->scope_allow->begin(),
                           f.permission->scope_allow->end());
      if (f.permission->scope_deny)
        scope.deny.insert(scope.deny.end(), f.permission->scope_deny->begin(),
                          f.permission->scope_deny->end());
    }
  }
  return out;
}

AccessAuthority::AccessAuthority(PermissionManifests manifests, ResolvedAccess resolved)
    : manifests_(std::move(manifests)), resolved_(std::move(resolved)) {}

std::optional<std::vector<const CommandGrant*>> AccessAuthority::matching_grants(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const CallOrigin& origin) const {
  const auto it = resolved_.allowed.find(std::string(command));
  if (it == resolved_.allowed.end()) return std::nullopt;
  std::vector<const CommandGrant*> out;
  for (const CommandGrant& g : it->second) {
    // Local grants need a local caller; remote grants need a remote caller whose URL the pattern
    // matches, and none without a pattern.
    const bool context_ok =
        g.context.local ? origin.local
                        : !origin.local && g.context.url && g.context.url->matches(origin.url);
    if (!context_ok) continue;
    const auto label_matches = [](const std::vector<WildcardPattern>& patterns,
                                  std::string_view label) {
      return std::any_of(patterns.begin(), patterns.end(),
                         [&](const WildcardPattern& p) { return p.matches(label); });
    };
    // Either label may match; a grant with empty pattern lists matches no caller.
    if (label_matches(g.webview_patterns, webview_label) ||
        label_matches(g.window_patterns, window_label))
      out.push_back(&g);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::expected<AccessGrant, std::string> check_access(const AccessAuthority& authority,
                                                     std::string_view command,
                                                     std::string_view window_label,
                                                     std::string_view webview_label,
                                                     const CallOrigin& origin) {
  const ResolvedAccess& resolved = authority.resolved();
  std::string_view plugin;
  const bool plugin_call = command.starts_with("plugin:");
  if (plugin_call) {
    // The name runs to the first '|', or to the end: "plugin:fs|read" gives "fs".
    const std::string_view rest = command.substr(7);
    plugin = rest.substr(0, rest.find('|'));
  }
  // Local non-plug-in calls skip even the deny list unless app_commands_checked is set.
  if (!plugin_call && origin.local && !resolved.app_commands_checked) return AccessGrant{};

  const std::string refusal = "Command " + std::string(command) + " not allowed by ACL";
  // Denial wins over any grant and is checked first, so even the channel fetch command can be
  // refused here.
  if (resolved.denied.contains(std::string(command))) return std::unexpected(refusal);
  if (!authority.matching_grants(command, window_label, webview_label, origin)) {
    if (command == kChannelFetchCommand) return AccessGrant{};
    return std::unexpected(refusal);
  }
  AccessGrant grant;
  // Only plug-in calls get a scope; an unlisted plug-in or a non-plug-in call gets empty lists.
  if (const auto s = resolved.plugin_scopes.find(std::string(plugin));
      plugin_call && s != resolved.plugin_scopes.end())
    grant.plugin_scope = s->second;
  return grant;
}

}  // namespace tessaly::shell
