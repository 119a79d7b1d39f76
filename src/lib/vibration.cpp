/*
 * Runs the motor test for the command. test_controller_vibration gives the runtime a blocking job
 * that makes the slots and calls run_vibration_test. That run finds the occupied slots 0 to 3,
 * drives the left motors at full speed, waits 600 ms, drives the right motors, waits again and
 * stops. The completion callback turns a missing result, an error text or an outcome into exactly
 * one reject or resolve of the shared responder.
 */
#include "lib/vibration.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

namespace tessaly {
namespace {

using Result = std::expected<VibrationOutcome, std::string>;

// The largest 16-bit value, used as full motor speed.
constexpr std::uint16_t kFull = 0xFFFF;
constexpr std::uint32_t kPhaseMs = 600;

// Sends each slot its speeds, in order; false at the first refusal, the rest not sent.
bool drive(platform::ControllerSlots& slots, const std::vector<std::uint32_t>& users,
           std::uint16_t left, std::uint16_t right) {
  for (auto user : users) {
    // Returning at the first refusal leaves the later slots without this phase's speeds.
    if (!slots.set_speeds(user, left, right)) return false;
  }
  return true;
}

// A refused stop is not reported: the run's answer stands either way.
void stop(platform::ControllerSlots& slots, const std::vector<std::uint32_t>& users) {
  drive(slots, users, 0, 0);
}

std::string success_message(std::size_t count) {
  // A single controller gets its own message; any other count is written into the text.
  if (count == 1) return "已通过 Windows XInput 依次驱动左、右马达，请以实际体感确认。";
  return "检测到 " + std::to_string(count) +
         " 台 XInput 手柄并依次驱动左右马达，请确认当前手柄的体感。";
}

}  // namespace

std::string serialize_vibration_outcome(const VibrationOutcome& outcome) {
  nlohmann::ordered_json json;
  json["status"] = outcome.status;
  json["method"] = outcome.method;
  json["message"] = outcome.message;
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::uint32_t> connected_xinput_users(platform::ControllerSlots& slots,
                                                  std::uint32_t start, std::uint32_t end) {
  std::vector<std::uint32_t> users;
  for (auto slot = start; slot < end; ++slot) {
    if (slots.present(slot)) users.push_back(slot);
  }
  return users;
}

Result run_vibration_test(platform::ControllerSlots& slots) {
  // The range 0 to 4 covers the four slots the header allows.
  const auto users = connected_xinput_users(slots, 0, 4);
  if (users.empty()) return std::unexpected(std::string("Windows XInput 没有检测到可震动的手柄"));

  if (!drive(slots, users, kFull, 0)) {
    // After a refusal, zero speeds go to every found slot, so motors already started do not keep
    // running.
    stop(slots, users);
    return std::unexpected(std::string("Windows 拒绝了左马达震动命令"));
  }
  slots.sleep_ms(kPhaseMs);
  if (!drive(slots, users, 0, kFull)) {
    stop(slots, users);
    return std::unexpected(std::string("Windows 拒绝了右马达震动命令"));
  }
  slots.sleep_ms(kPhaseMs);
  stop(slots, users);
  return VibrationOutcome{"played", "windows_xinput", success_message(users.size())};
}

void test_controller_vibration(shell::Responder responder, SlotsFactory make_slots,
                               shell::Runtime& runtime) {
  auto shared = std::make_shared<shell::Responder>(std::move(responder));
  runtime.spawn_blocking<Result>(
      [make_slots = std::move(make_slots)]() -> Result {
        auto slots = make_slots();
        // Throwing here takes the no-result path, which the callback answers with the task-ended
        // text.
        if (!slots) throw std::runtime_error("no controller slots");
        return run_vibration_test(*slots);
      },
      [shared](std::optional<Result> result) {
        // An empty optional means the job ended without a value.
        if (!result) {
          shared->reject("Windows 原生震动任务异常终止");
        } else if (!*result) {
          shared->reject(std::move(result->error()));
        } else {
          shared->resolve(serialize_vibration_outcome(**result));
        }
      });
}

}  // namespace tessaly
