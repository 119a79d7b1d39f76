/*
 * Tests dispatch_call, which routes a page call by exact command name to the scan, warranty
 * look-up or vibration handler, using the Commands bundle of device query, slot factory, warranty
 * endpoint and runtime. Answers collects every reply under a tag and guards it with a lock,
 * because replies may come from runtime worker threads. GatedSlots holds vibration tasks inside
 * sleep_ms so a test can see them in flight. Further tests cover a runtime destroyed with queued
 * tasks, a process with no room for new threads, and invoke_handler.
 */
#include "lib/dispatch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fake_device_query.hpp"
#include "thread_room.hpp"

namespace tessaly {
namespace {

using shell::Answer;
using shell::Json;
using test::FakeQuery;

// Collects the answers of calls, from whatever thread they come.
class Answers {
 public:
  // The responder captures this object, so an Answers must outlive every call it answers. Each
  // answer is appended under the lock and all waiters are woken.
  shell::Responder responder(std::string tag) {
    return shell::Responder([this, tag](Answer a) {
      std::lock_guard lock(mutex_);
      got_.push_back({tag, std::move(a)});
      changed_.notify_all();
    });
  }
  // The answers so far, once there are at least `count` of them.
  std::vector<std::pair<std::string, Answer>> wait_for(std::size_t count) {
    // Waits up to 30 seconds. On timeout it records a failure and returns whatever has arrived,
    // which may be fewer than count.
    std::unique_lock lock(mutex_);
    const bool arrived =
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return got_.size() >= count; });
    EXPECT_TRUE(arrived) << "answers: " << got_.size() << " of " << count;
    return got_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return got_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Answer>> got_;
};

// A machine without controllers.
class NoSlots final : public platform::ControllerSlots {
 public:
  // No slot is ever present, so a vibration request finds no controller to drive.
  bool present(std::uint32_t) override { return false; }
  bool set_speeds(std::uint32_t, std::uint16_t, std::uint16_t) override { return false; }
  void sleep_ms(std::uint32_t) override {}
};

// Slots with one controller whose sleep waits until the test lets it go on.
class GatedSlots final : public platform::ControllerSlots {
 public:
  // sleeping counts the tasks currently inside sleep_ms. Setting open releases all of them at
  // once.
  struct Gate {
    std::mutex mutex;
    std::condition_variable open_changed;
    bool open = false;
    int sleeping = 0;
  };
  explicit GatedSlots(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  bool present(std::uint32_t slot) override { return slot == 0; }
  bool set_speeds(std::uint32_t, std::uint16_t, std::uint16_t) override { return true; }
  void sleep_ms(std::uint32_t) override {
    std::unique_lock lock(gate_->mutex);
    // The count is raised and announced before blocking, so a test can wait until a given number
    // of tasks are held.
    ++gate_->sleeping;
    gate_->open_changed.notify_all();
    gate_->open_changed.wait(lock, [&] { return gate_->open; });
  }

 private:
  std::shared_ptr<Gate> gate_;
};

class Dispatch : public ::testing::Test {
 protected:
  // Sends one call through dispatch_call. A call that is not taken must come back unanswered and
  // is then refused with the not-found text, as the shell would refuse it.
  bool call(const std::string& command, shell::CallBody body, const std::string& tag = "") {
    shell::PageCall page_call{command, std::move(body), answers.responder(tag)};
    const bool taken = dispatch_call(std::move(page_call), commands);
    if (!taken) {
      // What the shell does with a call that is not taken; the call must still be whole.
      EXPECT_FALSE(page_call.responder.answered()) << command;
      page_call.responder.reject(shell::command_not_found_text(page_call.command));
    }
    return taken;
  }

  Answers answers;
  FakeQuery query;
  std::shared_ptr<GatedSlots::Gate> gate = std::make_shared<GatedSlots::Gate>();
  // Chooses the slot factory: held slots for the vibration tests, no controllers otherwise.
  bool gated = false;
  // After what its tasks use, so that it is drained before they go.
  shell::Runtime runtime{2};
  Commands commands{
      .device_query = query,
      .make_slots = [this]() -> std::unique_ptr<platform::ControllerSlots> {
        if (gated) return std::make_unique<GatedSlots>(gate);
        return std::make_unique<NoSlots>();
      },
      // Nothing listens on port 1: a look-up that gets past its arguments finds no service.
      .warranty_endpoint = {"https://127.0.0.1:1/api/v1/warranty", "", 2000},
      .runtime = runtime,
  };
};

// Only the exact bytes of a name match, so a changed letter case, a surrounding space, a trailing
// NUL, a shorter name or a plugin command are all refused.
TEST_F(Dispatch, NamesAreMatchedByExactBytes) {
  const std::string names[] = {"Scan_controllers",
                               "scan_controllers ",
                               " scan_controllers",
                               "SCAN_CONTROLLERS",
                               std::string("scan_controllers\0", 17),
                               "scan_controller",
                               "lookup_Warranty",
                               "test_controller_vibratio",
                               "",
                               "plugin:opener|open_url"};
  for (const auto& name : names) EXPECT_FALSE(call(name, Json::object())) << name;
  // Refusals are answered on the calling thread, so the answers arrive in the same order as the
  // names.
  const auto got = answers.wait_for(std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(got[i].second.kind, Answer::Kind::error);
    EXPECT_EQ(got[i].second.payload, "command " + names[i] + " not found");
  }
  // The device query never ran, so no refused name reached the scan handler.
  EXPECT_EQ(query.runs, 0);
}

TEST_F(Dispatch, ScanIsAnsweredBeforeTheHandlerReturns) {
  struct Case {
    std::expected<platform::QueryOutput, std::string> answer;
    shell::CallBody body;
    Answer::Kind kind;
    std::string payload;
  };
  const std::string line = "Pad\tUSB\\VID_045E&PID_0B12\\303132333435363738394142\n";
  // The scan ignores its body. A non-zero exit code is an error even when the output holds a
  // device line, and a query that could not run puts its own message after the fixed text.
  const Case cases[] = {
      {platform::QueryOutput{0, ""}, Json::object(), Answer::Kind::value, "[]"},
      {platform::QueryOutput{0, ""}, Json{{"serial", 5}, {"x", nullptr}}, Answer::Kind::value,
       "[]"},
      {platform::QueryOutput{0, ""}, shell::RawBody{"\x01\x02"}, Answer::Kind::value, "[]"},
      {platform::QueryOutput{1, line}, Json::object(), Answer::Kind::error,
       "Windows 未能返回 USB 设备信息"},
      {std::unexpected(std::string("program not found")), Json::object(), Answer::Kind::error,
       "无法读取 Windows USB 设备：program not found"},
  };
  std::size_t count = 0;
  for (const auto& c : cases) {
    query.answer = c.answer;
    ASSERT_TRUE(call("scan_controllers", c.body));
    ++count;
    // The count is checked right after the call returns, which shows the scan answered on the
    // calling thread.
    ASSERT_EQ(answers.size(), count) << "answered after the handler returned";
    const auto got = answers.wait_for(count).back().second;
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.payload, c.payload);
  }

  query.answer = platform::QueryOutput{0, line + line};
  ASSERT_TRUE(call("scan_controllers", Json::object()));
  const auto listed = answers.wait_for(++count).back().second;
  ASSERT_EQ(listed.kind, Answer::Kind::value);
  const auto array = Json::parse(listed.payload);
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0]["serial"], "0123456789AB");
  // The VID_045E field in the line, read as hexadecimal, gives the vendor id 1118.
  EXPECT_EQ(array[0]["vendorId"], 1118);
}

TEST_F(Dispatch, LookupReadsItsArgumentsInOrderBeforeItRuns) {
  const std::string c = "lookup_warranty";
  const std::string uuid = "123e4567-e89b-12d3-a456-426614174000";
  const std::string not_connected = "保修查询服务暂未连接";
  struct Case {
    std::string what;
    shell::CallBody body;
    std::string error;
  };
  // Checks run in order: serial present, clientId present, then the types of serial, clientId and
  // poll. A short serial such as x passes these. A call that passes every check reaches the
  // endpoint on port 1 and gets the not-connected text; a null poll counts as absent and extra
  // keys are ignored.
  const Case cases[] = {
      {"empty object", Json::object(), "command lookup_warranty missing required key serial"},
      {"no object", Json::array(), "command lookup_warranty missing required key serial"},
      {"refused serial, no clientId", Json{{"serial", "x"}},
       "command lookup_warranty missing required key clientId"},
      {"serial null", Json{{"serial", nullptr}, {"clientId", 5}},
       "invalid args `serial` for command `lookup_warranty`: invalid type: null, expected a "
       "string"},
      {"clientId null", Json{{"serial", "ABCDEFGHIJKL"}, {"clientId", nullptr}},
       "invalid args `clientId` for command `lookup_warranty`: invalid type: null, expected a "
       "string"},
      {"poll as text", Json{{"serial", "ABCDEFGHIJKL"}, {"clientId", uuid}, {"poll", "true"}},
       "invalid args `poll` for command `lookup_warranty`: invalid type: string \"true\", "
       "expected a boolean"},
      {"poll as number", Json{{"serial", "ABCDEFGHIJKL"}, {"clientId", uuid}, {"poll", 1}},
       "invalid args `poll` for command `lookup_warranty`: invalid type: integer `1`, expected "
       "a boolean"},
      {"raw body", shell::RawBody{"{}"},
       "invalid args `serial` for command `lookup_warranty`: command lookup_warranty expected a "
       "value for key serial but the IPC call used a bytes payload"},
      {"poll null", Json{{"serial", "ABCDEFGHIJKL"}, {"clientId", uuid}, {"poll", nullptr}},
       not_connected},
      {"no poll, an extra key", Json{{"serial", "ABCDEFGHIJKL"}, {"clientId", uuid}, {"x", 1}},
       not_connected},
      {"poll true", Json{{"serial", "ABCDEFGHIJKL"}, {"clientId", uuid}, {"poll", true}},
       not_connected},
  };
  // Answers are matched by tag because the order in which they arrive is not fixed, which is why
  // every case needs a distinct description.
  for (const auto& k : cases) ASSERT_TRUE(call(c, k.body, k.what)) << k.what;
  const auto got = answers.wait_for(std::size(cases));
  std::map<std::string, Answer> by_tag(got.begin(), got.end());
  for (const auto& k : cases) {
    const auto& answer = by_tag.at(k.what);
    EXPECT_EQ(answer.kind, Answer::Kind::error) << k.what;
    EXPECT_EQ(answer.payload, k.error) << k.what;
  }
}

// The runtime has two workers and both are held inside a vibration, yet the scan is answered at
// once, so it does not depend on the runtime.
TEST_F(Dispatch, VibrationRunsAsATaskAndAScanDoesNotWaitForIt) {
  gated = true;
  // The vibration command ignores its arguments, so the extra key changes nothing.
  ASSERT_TRUE(call("test_controller_vibration", Json{{"ignored", true}}, "first"));
  ASSERT_TRUE(call("test_controller_vibration", Json::object(), "second"));
  {
    // Both runs are in their first 600 ms, unanswered.
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->open_changed.wait_for(lock, std::chrono::seconds(30),
                                            [&] { return gate->sleeping == 2; }));
  }
  EXPECT_EQ(answers.size(), 0u);
  ASSERT_TRUE(call("scan_controllers", Json::object(), "scan"));
  ASSERT_EQ(answers.size(), 1u);
  {
    std::lock_guard lock(gate->mutex);
    // open is set under the lock and the notification is sent after the lock is released, so the
    // woken tasks can take it at once.
    gate->open = true;
  }
  gate->open_changed.notify_all();
  const auto got = answers.wait_for(3);
  std::set<std::string> tags;
  for (const auto& [tag, answer] : got) {
    tags.insert(tag);
    if (tag == "scan") continue;
    EXPECT_EQ(answer.kind, Answer::Kind::value) << tag;
    EXPECT_EQ(Json::parse(answer.payload)["status"], "played") << tag;
  }
  EXPECT_EQ(tags, (std::set<std::string>{"first", "second", "scan"}));
}

// With NoSlots no controller is present, and the call is answered with that fixed error text.
TEST_F(Dispatch, VibrationWithoutControllersAnswersItsText) {
  ASSERT_TRUE(call("test_controller_vibration", Json::object()));
  const auto got = answers.wait_for(1);
  EXPECT_EQ(got[0].second.kind, Answer::Kind::error);
  EXPECT_EQ(got[0].second.payload, "Windows XInput 没有检测到可震动的手柄");
}

// One worker gets eight tasks, and the runtime leaves scope before the wait. All eight answers
// must still arrive, each an error because no controller is present.
TEST(DispatchRuntime, ARuntimeThatGoesAwayFinishesTheTasksItWasGiven) {
  Answers answers;
  FakeQuery query;
  {
    shell::Runtime runtime(1);
    const Commands commands{
        .device_query = query,
        .make_slots = [] { return std::make_unique<NoSlots>(); },
        .warranty_endpoint = {},
        .runtime = runtime,
    };
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(dispatch_call(
          {"test_controller_vibration", Json::object(), answers.responder("v")}, commands));
    }
  }
  const auto got = answers.wait_for(8);
  for (const auto& [tag, answer] : got) EXPECT_EQ(answer.kind, Answer::Kind::error);
}

// Where no worker thread can be started: a vibration test and a look-up, each answered
// with its text. 0 when both were.
int dispatch_without_workers() {
  // Return codes: 2 when the thread limit could not be set, 3 when a call was refused, 1 when the
  // texts differ and 0 when both calls were answered as expected.
  if (!test::leave_no_room_for_threads()) return 2;
  Answers answers;
  FakeQuery query;
  // With no room for threads this runtime cannot start either of its workers.
  shell::Runtime runtime(2);
  const Commands commands{
      .device_query = query,
      .make_slots = [] { return std::make_unique<NoSlots>(); },
      .warranty_endpoint = {"https://127.0.0.1:1/api/v1/warranty", "", 2000},
      .runtime = runtime,
  };
  const Json lookup_args{{"serial", "ABCDEFGH1234"}, {"clientId", std::string(36, 'c')}};
  if (!dispatch_call({"test_controller_vibration", Json::object(), answers.responder("v")},
                     commands) ||
      !dispatch_call({"lookup_warranty", lookup_args, answers.responder("w")}, commands)) {
    return 3;
  }
  const auto got = answers.wait_for(2);
  // The vibration answers with its task-failure text and the look-up with its not-connected text,
  // in that order.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"v", "Windows 原生震动任务异常终止"}, {"w", "保修查询服务暂未连接"}};
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [tag, answer] : got) {
    // Only errors are collected, so an unexpected success makes the comparison fail.
    if (answer.kind == Answer::Kind::error) texts.emplace_back(tag, answer.payload);
  }
  return texts == expected ? 0 : 1;
}

// A task that cannot start, because no worker thread can, still answers its call.
TEST(DispatchRuntime, ACallWithoutAWorkerIsAnsweredWithItsText) {
  if (!test::kThreadRoomCanBeTaken) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  // A child of its own: threads that ended earlier in this process leave their stacks
  // cached for new threads, which would then start without room of their own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::_Exit passes the function's code to the death test without running destructors or exit
  // handlers in the child.
  EXPECT_EXIT(std::_Exit(dispatch_without_workers()), ::testing::ExitedWithCode(0), "");
}

// invoke_handler works without a Commands bundle. An unknown name returns false, and its
// responder, destroyed unanswered, reports dropped.
TEST(InvokeHandler, TheProgramsOwnCommands) {
  Answers answers;
  EXPECT_FALSE(invoke_handler({"Scan_controllers", Json::object(), answers.responder("x")}));
  ASSERT_TRUE(invoke_handler({"scan_controllers", Json::object(), answers.responder("scan")}));
  const auto got = answers.wait_for(2);
  EXPECT_EQ(got[0].second.kind, Answer::Kind::dropped);  // this test gave the call up unrefused
  EXPECT_EQ(got[1].second.kind, Answer::Kind::value);
  EXPECT_TRUE(Json::parse(got[1].second.payload).is_array());
}

}  // namespace
}  // namespace tessaly
