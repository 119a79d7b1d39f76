/*
 * Checks the vibration sequence, slot probing, outcome serialization and the command wrapper
 * against FakeSlots, a ControllerSlots fake that logs every speed record and sleep it receives.
 * Each case in the sequence test builds fresh slots, runs run_vibration_test once, then compares
 * the whole log, the presence-query count and the result or error text. answer_of drives
 * test_controller_vibration on a runtime of its own and blocks on a promise until the responder is
 * called once.
 */
#include "lib/vibration.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaly {
namespace {

// Slots that log what the sequence sends them: "<slot>:L", "<slot>:R", "<slot>:stop" for
// the three speed records (with "!" when refused) and "sleep <ms>".
class FakeSlots final : public platform::ControllerSlots {
 public:
  // `refused` holds log entries, such as "1:L", for which set_speeds returns false; by default
  // every record is accepted.
  FakeSlots(std::set<std::uint32_t> present, std::set<std::string> refused = {})
      : present_(std::move(present)), refused_(std::move(refused)) {}

  // Counted so the test can check how many slots were probed, whether or not any is present.
  bool present(std::uint32_t slot) override {
    ++presence_tests;
    return present_.contains(slot);
  }
  bool set_speeds(std::uint32_t slot, std::uint16_t left, std::uint16_t right) override {
    // Set by a test to make set_speeds fail by throwing instead of returning false.
    if (throws) throw std::runtime_error("device gone");
    std::string entry = std::to_string(slot) + ":";
    // Maps a speed pair to a short code: (0xFFFF, 0) is "L", (0, 0xFFFF) is "R", (0, 0) is "stop";
    // any other pair logs "?", so an unexpected speed shows up as a log mismatch.
    if (left == 0xFFFF && right == 0) {
      entry += "L";
    } else if (left == 0 && right == 0xFFFF) {
      entry += "R";
    } else if (left == 0 && right == 0) {
      entry += "stop";
    } else {
      entry += "?";
    }
    // Refusal is matched before "!" is appended: with refused {"1:L"}, the call for slot 1 at
    // (0xFFFF, 0) logs "1:L!" and returns false.
    const bool accepted = !refused_.contains(entry);
    log.push_back(accepted ? entry : entry + "!");
    return accepted;
  }
  void sleep_ms(std::uint32_t ms) override { log.push_back("sleep " + std::to_string(ms)); }

  std::vector<std::string> log;
  int presence_tests = 0;
  bool throws = false;

 private:
  std::set<std::uint32_t> present_;
  std::set<std::string> refused_;
};

const std::string kOne = "已通过 Windows XInput 依次驱动左、右马达，请以实际体感确认。";
std::string many(int n) {
  return "检测到 " + std::to_string(n) +
         " 台 XInput 手柄并依次驱动左右马达，请确认当前手柄的体感。";
}
const std::string kNone = "Windows XInput 没有检测到可震动的手柄";
const std::string kLeft = "Windows 拒绝了左马达震动命令";
const std::string kRight = "Windows 拒绝了右马达震动命令";

TEST(RunVibrationTest, SequencesAndRefusals) {
  struct Case {
    std::string what;
    std::set<std::uint32_t> present;
    std::set<std::string> refused;
    std::string message;  // the outcome's message, or the error text
    bool ok;
    std::vector<std::string> log;
  };
  // In "left refused, the stop refused too", slot 0's refused stop ends the log after "0:stop!",
  // so slot 1 gets neither L nor stop.
  const Case cases[] = {
      {"no controller", {}, {}, kNone, false, {}},
      {"slot 2 alone", {2}, {}, kOne, true, {"2:L", "sleep 600", "2:R", "sleep 600", "2:stop"}},
      {"slots 0 and 3 together",
       {0, 3},
       {},
       many(2),
       true,
       {"0:L", "3:L", "sleep 600", "0:R", "3:R", "sleep 600", "0:stop", "3:stop"}},
      {"four slots",
       {0, 1, 2, 3},
       {},
       many(4),
       true,
       {"0:L", "1:L", "2:L", "3:L", "sleep 600", "0:R", "1:R", "2:R", "3:R", "sleep 600", "0:stop",
        "1:stop", "2:stop", "3:stop"}},
      {"left refused for the second: stop at once, no sleep",
       {0, 1},
       {"1:L"},
       kLeft,
       false,
       {"0:L", "1:L!", "0:stop", "1:stop"}},
      {"left refused, the stop refused too: the stop ends there",
       {0, 1},
       {"0:L", "0:stop"},
       kLeft,
       false,
       {"0:L!", "0:stop!"}},
      {"right refused for the first",
       {0, 1},
       {"0:R"},
       kRight,
       false,
       {"0:L", "1:L", "sleep 600", "0:R!", "0:stop", "1:stop"}},
      {"a refused final stop is still a success",
       {1, 2},
       {"1:stop"},
       many(2),
       true,
       {"1:L", "2:L", "sleep 600", "1:R", "2:R", "sleep 600", "1:stop!"}},
  };
  for (const auto& c : cases) {
    FakeSlots slots(c.present, c.refused);
    const auto result = run_vibration_test(slots);
    // Four presence queries are expected in every case, including when no slot is present.
    EXPECT_EQ(slots.presence_tests, 4) << c.what;
    EXPECT_EQ(slots.log, c.log) << c.what;
    ASSERT_EQ(result.has_value(), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(result->status, "played") << c.what;
      EXPECT_EQ(result->method, "windows_xinput") << c.what;
      EXPECT_EQ(result->message, c.message) << c.what;
    } else {
      EXPECT_EQ(result.error(), c.message) << c.what;
    }
  }
}

TEST(ConnectedXinputUsers, RangeOfSlots) {
  FakeSlots slots({0, 2, 3});
  // Slot 3 is present, yet the range (1, 3) returns only 2, so the end bound is excluded; (3, 3)
  // and the reversed (3, 1) both give nothing.
  EXPECT_EQ(connected_xinput_users(slots, 0, 4), (std::vector<std::uint32_t>{0, 2, 3}));
  EXPECT_EQ(connected_xinput_users(slots, 1, 3), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(connected_xinput_users(slots, 3, 3), std::vector<std::uint32_t>{});
  EXPECT_EQ(connected_xinput_users(slots, 3, 1), std::vector<std::uint32_t>{});
}

TEST(SerializeVibrationOutcome, ThreeKeysInOrder) {
  EXPECT_EQ(serialize_vibration_outcome({"played", "windows_xinput", kOne}),
            "{\"status\":\"played\",\"method\":\"windows_xinput\",\"message\":\"" + kOne + "\"}");
}

// Runs the command's task body on a runtime of its own and waits for its one answer.
shell::Answer answer_of(SlotsFactory make_slots) {
  // Takes the single answer; get() below blocks until the responder has called set_value.
  std::promise<shell::Answer> answer;
  shell::Runtime runtime(2);  // drained before the promise goes
  test_controller_vibration(shell::Responder([&](shell::Answer a) { answer.set_value(a); }),
                            std::move(make_slots), runtime);
  return answer.get_future().get();
}

TEST(TestControllerVibration, AnswersFromTheBlockingPool) {
  const auto played =
      answer_of([] { return std::make_unique<FakeSlots>(std::set<std::uint32_t>{1}); });
  EXPECT_EQ(played.kind, shell::Answer::Kind::value);
  EXPECT_EQ(played.payload, serialize_vibration_outcome({"played", "windows_xinput", kOne}));

  const auto refused =
      answer_of([] { return std::make_unique<FakeSlots>(std::set<std::uint32_t>{}); });
  EXPECT_EQ(refused.kind, shell::Answer::Kind::error);
  EXPECT_EQ(refused.payload, kNone);
}

TEST(TestControllerVibration, WorkWithoutAResultStillAnswers) {
  const std::string aborted = "Windows 原生震动任务异常终止";
  // Three ways the work can end without a result: slots that throw while setting speeds, a factory
  // that throws, and a factory that returns null. Each is expected to answer with the same error
  // text.
  const SlotsFactory factories[] = {
      [] {
        auto slots = std::make_unique<FakeSlots>(std::set<std::uint32_t>{0});
        slots->throws = true;
        return slots;
      },
      []() -> std::unique_ptr<platform::ControllerSlots> { throw std::runtime_error("no"); },
      []() -> std::unique_ptr<platform::ControllerSlots> { return nullptr; },
  };
  for (const auto& factory : factories) {
    const auto answer = answer_of(factory);
    EXPECT_EQ(answer.kind, shell::Answer::Kind::error);
    EXPECT_EQ(answer.payload, aborted);
  }
}

}  // namespace
}  // namespace tessaly
