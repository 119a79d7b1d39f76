/*
 * Matches addresses against the plug-in scope's glob patterns and carries out the opener plug-in's
 * "open_url" command. handle reads the required "url" text from the body, checks it against the
 * grant's allow and deny lists with url_in_scope, then calls the opener seam and resolves with
 * JSON null or rejects with the error text. Every path through handle for "open_url" answers the
 * responder once and returns true; only other command names return false and leave the call
 * untouched.
 */
#include "shell/opener.hpp"

#include <utility>

namespace tessaly::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy matching with one back-track point: the last '*' seen.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // After a mismatch past a '*', the star swallows one more text character and matching
      // resumes just after it: "a*c" against "abbc" retries at t=2 and t=3 before 'c' matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars can match nothing, so "ab*" matches "ab"; any other pattern character still
  // left means the text ran out too early.
  return p == pattern.size();
}

namespace {

bool any_matches(const std::vector<nlohmann::json>& entries, std::string_view url) {
  for (const auto& entry : entries) {
    // Entries that are not objects or lack a string "url" are skipped, so an empty allow list
    // allows nothing.
    if (!entry.is_object()) continue;
    auto pattern = entry.find("url");
    if (pattern != entry.end() && pattern->is_string() &&
        glob_match(pattern->get_ref<const std::string&>(), url)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool url_in_scope(const ScopeLists& scope, std::string_view url) {
  // A deny match wins over any allow match.
  return any_matches(scope.allow, url) && !any_matches(scope.deny, url);
}

std::string url_not_in_scope_text(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

OpenerPlugin::OpenerPlugin(bool take_over_links, UrlOpener opener)
    : take_over_links_(take_over_links), opener_(std::move(opener)) {}

std::vector<std::string> OpenerPlugin::page_scripts() const {
  if (!take_over_links_) return {};
  return {std::string(opener_click_script())};
}

bool OpenerPlugin::handle(std::string_view command, const CallBody& body, const AccessGrant& grant,
                          Responder& responder) {
  if (command != "open_url") return false;
  auto url = read_required_text("plugin:opener|open_url", body, "url");
  if (!url) {
    responder.reject(std::move(url.error()));
    return true;
  }
  if (!url_in_scope(grant.plugin_scope, *url)) {
    responder.reject(url_not_in_scope_text(*url));
    return true;
  }
  // Without an opener the call is rejected with "no opener" instead of throwing on the empty
  // function.
  auto opened = opener_ ? opener_(*url) : std::unexpected(std::string("no opener"));
  if (opened) {
    responder.resolve("null");
  } else {
    responder.reject(std::move(opened.error()));
  }
  return true;
}

}  // namespace tessaly::shell
