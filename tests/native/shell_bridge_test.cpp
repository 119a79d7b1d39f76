// The bridge protocol and the command routing of the shell, without a window: a test
// "UI thread" runs what the shell posts to it.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include "app/context.hpp"
#include "shell/app.hpp"
#include "shell/opener.hpp"

namespace tessaly::shell {
namespace {

// A "json" body is a JSON string that is parsed, and one that does not parse is kept as raw bytes.
// A "raw" body is an array of integers from 0 to 255. Any other kind, value or shape, a missing
// field or a non-object message is rejected.
TEST(BridgeMessage, Decodes) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    bool ok;
    std::string command;
    bool raw;
    std::string body;  // the JSON body's dump, or the raw bytes
  };
  // A shared prefix, so each case supplies only kind and body.
  const std::string head = R"({"command":"x","origin":"o","url":"u",)";
  // The raw body's expected bytes use the s suffix so the NUL is kept, and "A" is a separate
  // literal so that \xff does not take it as a third hex digit.
  const Case cases[] = {
      {R"({"command":"scan_controllers","origin":"app://localhost","url":"app://localhost/",)"
       R"("kind":"json","body":"{}"})",
       true, "scan_controllers", false, "{}"},
      {head + R"("kind":"json","body":"[1,\"é\"]"})", true, "x", false, "[1,\"é\"]"},
      {head + R"("kind":"raw","body":[0,255,65]})", true, "x", true,
       "\0\xff"s
       "A"},
      {head + R"("kind":"raw","body":[]})", true, "x", true, ""},
      {head + R"("kind":"json","body":"not json"})", true, "x", true, "not json"},
      {head + R"("kind":"raw","body":[256]})", false, "", false, ""},
      {head + R"("kind":"raw","body":[-1]})", false, "", false, ""},
      {head + R"("kind":"raw","body":[1.5]})", false, "", false, ""},
      {head + R"("kind":"raw","body":"AAEC"})", false, "", false, ""},
      {head + R"("kind":"text","body":""})", false, "", false, ""},
      {head + R"("kind":"json"})", false, "", false, ""},
      {R"({"origin":"o","url":"u","kind":"json","body":"{}"})", false, "", false, ""},
      {R"({"command":"x","url":"u","kind":"json","body":"{}"})", false, "", false, ""},
      {R"({"command":1,"origin":"o","url":"u","kind":"json","body":"{}"})", false, "", false, ""},
      {R"(["command"])", false, "", false, ""},
      {"", false, "", false, ""},
  };
  for (const auto& c : cases) {
    auto message = decode_bridge_message(c.text);
    ASSERT_EQ(message.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(message->command, c.command) << c.text;
    // ASSERT, so std::get below never meets the wrong alternative.
    ASSERT_EQ(std::holds_alternative<RawBody>(message->body), c.raw) << c.text;
    const std::string body =
        c.raw ? std::get<RawBody>(message->body).bytes : std::get<Json>(message->body).dump();
    EXPECT_EQ(body, c.body) << c.text;
  }
}

TEST(BridgeMessage, OriginsAndReplies) {
  EXPECT_TRUE(is_app_origin("app://localhost"));
  for (const char* remote :
       {"null", "app://localhost/", "app://other", "https://localhost", "APP://localhost", ""}) {
    EXPECT_FALSE(is_app_origin(remote)) << remote;
  }
  struct Address {
    std::string_view uri;
    bool on_origin;
  } addresses[] = {
      {"app://localhost", true},
      {"app://localhost/", true},
      {"app://localhost/index.html", true},
      {"app://localhost?x=1", true},
      {"app://localhost#top", true},
      {"app://localhost.x", false},
      {"app://localhost:1/", false},
      {"app://localhostx/", false},
      {"app://other/index.html", false},
      {"about:blank", false},
      {"https://localhost/", false},
      {"", false},
  };
  for (const Address& a : addresses) EXPECT_EQ(under_app_origin(a.uri), a.on_origin) << a.uri;
  EXPECT_EQ(app_url("index.html"), "app://localhost/index.html");
  EXPECT_EQ(app_url("/index.html"), "app://localhost/index.html");
  // A reply is 'v' or 'e' for success or failure, followed by the payload as it is; an empty
  // failure is just "e".
  EXPECT_EQ(encode_reply({true, "[1]"}), "v[1]");
  EXPECT_EQ(encode_reply({false, "失败"}), "e失败");
  EXPECT_EQ(encode_reply({false, ""}), "e");
}

// Runs the shell's posted work, as the UI thread would.
class UiQueue {
 public:
  // The poster keeps `this`, so the UiQueue must outlive every use of it.
  UiPoster poster() {
    return [this](std::function<void()> work) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    };
  }
  // Work runs outside the lock, so work that posts more work does not deadlock, and that new work
  // runs in the same drain because the loop checks again.
  void drain() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// `ui` is declared before `app`, so it is built first and destroyed after the app that posts to
// it.
struct Harness {
  explicit Harness(CommandHandler handler)
      : app(build_app_context(AssetTable{}), plugins(), std::move(handler)) {}

  // The opener's open function fails for one URL only, so the tests can see both outcomes.
  static std::vector<std::unique_ptr<Plugin>> plugins() {
    std::vector<std::unique_ptr<Plugin>> list;
    list.push_back(std::make_unique<OpenerPlugin>(
        true, [](std::string_view url) -> std::expected<void, std::string> {
          if (url == "https://fails.example/") return std::unexpected(std::string("no handler"));
          return {};
        }));
    return list;
  }

  // Dispatches one call and returns every Reply it produced once the UI queue ran.
  std::vector<Reply> call(std::string command, CallBody body = Json::object(),
                          std::string origin = std::string(app_origin)) {
    // Shared, so the reply callback stays valid even if the app keeps it; it is copied out after
    // the drain.
    auto replies = std::make_shared<std::vector<Reply>>();
    app.dispatch(IncomingCall{std::move(command), std::move(body), origin, origin + "/index.html",
                              "main", "main"},
                 ui.poster(), [replies](Reply reply) { replies->push_back(std::move(reply)); });
    ui.drain();
    return *replies;
  }

  UiQueue ui;
  App app;
};

std::vector<Reply> one(bool ok, std::string payload) { return {Reply{ok, std::move(payload)}}; }

// The handler returns true when it took the call. A call taken but destroyed unanswered, or one
// whose handler throws, gives the dropped-answer reply. Returning false gives command-not-found
// even after the call was moved away. Command names are case-sensitive.
TEST(Dispatch, ProgramCommandsReachTheHandler) {
  std::vector<std::shared_ptr<PageCall>> kept;
  Harness h([&](PageCall&& call) {
    const std::string command = call.command;
    if (command == "answer") {
      call.responder.resolve(std::get<Json>(call.body).dump());
    } else if (command == "reject") {
      call.responder.reject("失败");
    } else if (command == "drop") {
      PageCall gone = std::move(call);
    } else if (command == "throw") {
      throw std::runtime_error("boom");
    } else if (command == "decline_after_moving") {
      PageCall gone = std::move(call);
      return false;
    } else if (command == "keep") {
      kept.push_back(std::make_shared<PageCall>(std::move(call)));
    } else {
      return false;
    }
    return true;
  });
  struct Case {
    const char* command;
    std::vector<Reply> expected;
  };
  const Case cases[] = {
      {"answer", one(true, R"({"a":1})")},
      {"reject", one(false, "失败")},
      {"drop", one(false, dropped_answer_text("drop"))},
      {"throw", one(false, dropped_answer_text("throw"))},
      {"decline_after_moving", one(false, command_not_found_text("decline_after_moving"))},
      {"Answer", one(false, command_not_found_text("Answer"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.call(c.command, Json{{"a", 1}}), c.expected) << c.command;
  }

  // Taken now, answered later, twice: only the first answer reaches the page.
  std::vector<Reply> replies;
  // Dispatched by hand, since `call` drains and returns at once, before the kept call is answered.
  h.app.dispatch(IncomingCall{"keep", Json::object(), std::string(app_origin), "", "main", "main"},
                 h.ui.poster(), [&](Reply reply) { replies.push_back(std::move(reply)); });
  h.ui.drain();
  EXPECT_TRUE(replies.empty());
  ASSERT_EQ(kept.size(), 1u);
  // Only the first answer counts, and destroying the answered call adds no dropped-answer reply.
  kept.front()->responder.resolve("true");
  kept.front()->responder.resolve("false");
  kept.clear();
  // The answer becomes visible only after this drain, so resolving posts to the UI queue.
  h.ui.drain();
  EXPECT_EQ(replies, one(true, "true"));
}

// An answer from another thread reaches the web view only through the UI queue, once.
TEST(Dispatch, AnswersFromOtherThreadsGoThroughTheUiThread) {
  std::vector<std::thread> workers;
  Harness h([&](PageCall&& call) {
    auto moved = std::make_shared<PageCall>(std::move(call));
    workers.emplace_back([moved] { moved->responder.resolve(std::get<Json>(moved->body).dump()); });
    return true;
  });
  constexpr int calls = 64;
  std::vector<std::vector<Reply>> replies(calls);
  std::vector<std::thread::id> reply_threads;
  for (int i = 0; i < calls; ++i) {
    h.app.dispatch(IncomingCall{"later", Json(i), std::string(app_origin), "", "main", "main"},
                   h.ui.poster(), [&, i](Reply reply) {
                     replies[i].push_back(std::move(reply));
                     reply_threads.push_back(std::this_thread::get_id());
                   });
  }
  for (auto& worker : workers) worker.join();
  // Every worker has resolved by now, yet no reply may have arrived before the drain.
  for (const auto& r : replies) EXPECT_TRUE(r.empty()) << "a reply bypassed the UI queue";
  h.ui.drain();
  for (int i = 0; i < calls; ++i) EXPECT_EQ(replies[i], one(true, std::to_string(i))) << i;
  // The callbacks run only inside drain, so every reply comes on this thread.
  for (auto id : reply_threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(Dispatch, OriginsAndPluginCalls) {
  int handled = 0;
  Harness h([&](PageCall&& call) {
    ++handled;
    call.responder.resolve("1");
    return true;
  });
  const auto acl = [](const char* command) {
    return one(false, std::string("Command ") + command + " not allowed by ACL");
  };
  struct Case {
    const char* command;
    Json args;
    const char* origin;
    std::vector<Reply> expected;
  };
  // Remote or "null" origins are denied by ACL. open_url succeeds with "null", reports the
  // opener's own error, or refuses a scheme out of scope. open_path, set_title and a bare plugin
  // name are denied, while reveal_item_in_dir and title pass the ACL but are unavailable.
  const Case cases[] = {
      {"scan_controllers", Json::object(), "app://localhost", one(true, "1")},
      {"scan_controllers", Json::object(), "null", acl("scan_controllers")},
      {"lookup_warranty", Json::object(), "https://evil.example", acl("lookup_warranty")},
      {"plugin:opener|open_url",
       {{"url", "https://example.com/"}},
       "app://localhost",
       one(true, "null")},
      {"plugin:opener|open_url", {{"url", "tel:+123"}}, "app://localhost", one(true, "null")},
      {"plugin:opener|open_url",
       {{"url", "https://fails.example/"}},
       "app://localhost",
       one(false, "no handler")},
      {"plugin:opener|open_url",
       {{"url", "javascript:alert(1)"}},
       "app://localhost",
       one(false, url_not_in_scope_text("javascript:alert(1)"))},
      {"plugin:opener|open_url",
       {{"url", "https://example.com/"}},
       "null",
       acl("plugin:opener|open_url")},
      {"plugin:opener|open_path",
       {{"path", "/"}},
       "app://localhost",
       acl("plugin:opener|open_path")},
      {"plugin:opener|reveal_item_in_dir",
       {{"path", "/"}},
       "app://localhost",
       one(false, plugin_command_unavailable_text("plugin:opener|reveal_item_in_dir"))},
      {"plugin:window|title", Json::object(), "app://localhost",
       one(false, plugin_command_unavailable_text("plugin:window|title"))},
      {"plugin:window|set_title", Json::object(), "app://localhost",
       acl("plugin:window|set_title")},
      {"plugin:window", Json::object(), "app://localhost", acl("plugin:window")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.call(c.command, c.args, c.origin), c.expected) << c.command << " from " << c.origin;
  }
  EXPECT_EQ(handled, 1);  // only the local program command reached the handler
}

}  // namespace
}  // namespace tessaly::shell
