// The link-opening plug-in: its scope patterns and its command, through a fake opener.
#include "shell/opener.hpp"

#include <gtest/gtest.h>

namespace tessaly::shell {
namespace {

TEST(Opener, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"https://*", "https://example.com/a?b", true},
      {"https://*", "https://", true},
      {"https://*", "http://example.com", false},
      {"https://*", "xhttps://example.com", false},
      {"mailto:*", "mailto:a@b.c", true},
      {"tel:*", "TEL:123", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "acb", false},
      {"*.example.com", "https://x.example.com", true},
      {"*.example.com", "https://x.example.com.evil", false},
      {"a**", "a", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  }
}

// Allows one pattern per scheme (mailto, tel, http, https) and denies nothing. Used by the scope
// test and by every call made through call().
ScopeLists link_scope() {
  return {
      {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}},
      {}};
}

TEST(Opener, ScopeAllowsOnlyItsSchemesAndHonoursDenies) {
  ScopeLists scope = link_scope();
  for (const char* url : {"https://example.com/", "http://example.com", "mailto:a@b.c", "tel:+1"}) {
    EXPECT_TRUE(url_in_scope(scope, url)) << url;
  }
  for (const char* url :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "", "HTTPS://x", " https://x"}) {
    EXPECT_FALSE(url_in_scope(scope, url)) << url;
  }
  // The deny entry overlaps an allowed https pattern, so the deny must win for that host only.
  scope.deny.push_back({{"url", "https://blocked.example/*"}});
  EXPECT_FALSE(url_in_scope(scope, "https://blocked.example/a"));
  EXPECT_TRUE(url_in_scope(scope, "https://example.com/a"));
  EXPECT_FALSE(url_in_scope({}, "https://example.com/"));
  // Neither allow entry grants anything: one is a bare JSON string, and the other has a url that
  // is not a string.
  EXPECT_FALSE(url_in_scope({{Json("https://*"), {{"url", 1}}}, {}}, "https://example.com/"));
}

struct Outcome {
  std::optional<Answer> answer;
  std::vector<std::string> opened;
};

// Runs one command with link_scope as the grant and gives back its answer and what the fake
// opened.
Outcome call(OpenerPlugin& plugin, std::string_view command, CallBody body,
             std::vector<std::string>& opened) {
  Outcome outcome;
  bool handled = false;
  {
    // The responder lives in its own block, so it is destroyed, and any drop is reported, before
    // outcome is read.
    Responder responder([&](Answer answer) { outcome.answer = std::move(answer); });
    handled = plugin.handle(command, body, AccessGrant{link_scope()}, responder);
    if (!handled) {
      EXPECT_FALSE(responder.answered()) << command;
    }
  }
  // An unanswered responder reports a drop when destroyed, so for a declined command that report
  // is discarded, leaving no answer.
  if (!handled) outcome.answer.reset();
  // The opened list is copied and then cleared, so each case sees only its own opens.
  outcome.opened = opened;
  opened.clear();
  return outcome;
}

TEST(Opener, OpenUrl) {
  std::vector<std::string> opened;
  // The fake fails for one URL with "no handler" and records every other URL it is asked to open.
  OpenerPlugin plugin(true, [&](std::string_view url) -> std::expected<void, std::string> {
    if (url == "https://no-handler.example/") return std::unexpected(std::string("no handler"));
    opened.emplace_back(url);
    return {};
  });
  using K = Answer::Kind;
  struct Case {
    const char* command;
    CallBody body;
    std::optional<K> kind;
    std::string payload;
    std::vector<std::string> opened;
  };
  // An empty payload skips the text check. A nullopt kind means the plugin must decline the
  // command. The extra "with" key is ignored, and a url that is not a string, or a raw body, is an
  // error.
  const std::vector<Case> cases = {
      {"open_url",
       Json{{"url", "https://example.com/"}},
       K::value,
       "null",
       {"https://example.com/"}},
      {"open_url",
       Json{{"url", "mailto:a@b.c"}, {"with", "x"}},
       K::value,
       "null",
       {"mailto:a@b.c"}},
      {"open_url",
       Json{{"url", "file:///etc/passwd"}},
       K::error,
       url_not_in_scope_text("file:///etc/passwd"),
       {}},
      {"open_url", Json{{"url", "https://no-handler.example/"}}, K::error, "no handler", {}},
      {"open_url",
       Json::object(),
       K::error,
       "command plugin:opener|open_url missing required key url",
       {}},
      {"open_url", Json{{"url", 5}}, K::error, "", {}},
      {"open_url", RawBody{"https://example.com/"}, K::error, "", {}},
      {"reveal_item_in_dir", Json{{"path", "/"}}, std::nullopt, "", {}},
      {"open_path", Json{{"path", "/"}}, std::nullopt, "", {}},
  };
  for (const auto& c : cases) {
    auto outcome = call(plugin, c.command, c.body, opened);
    ASSERT_EQ(outcome.answer.has_value(), c.kind.has_value()) << c.command;
    EXPECT_EQ(outcome.opened, c.opened) << c.command;
    if (!c.kind) continue;
    EXPECT_EQ(outcome.answer->kind, *c.kind) << c.command;
    if (!c.payload.empty()) {
      EXPECT_EQ(outcome.answer->payload, c.payload) << c.command;
    }
  }
}

// Only a plugin built with true injects a page script, exactly one, and that script refers to the
// open_url command.
TEST(Opener, ClickScriptOnlyWhenLinksAreTakenOver) {
  OpenerPlugin taking(true, nullptr);
  OpenerPlugin leaving(false, nullptr);
  ASSERT_EQ(taking.page_scripts().size(), 1u);
  EXPECT_NE(taking.page_scripts()[0].find("plugin:opener|open_url"), std::string::npos);
  EXPECT_TRUE(leaving.page_scripts().empty());
  EXPECT_EQ(taking.name(), "opener");
}

}  // namespace
}  // namespace tessaly::shell
