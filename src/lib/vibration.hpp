// test_controller_vibration: drives the left, then the right motor of every controller in
// slots 0..3 for 600 ms each, then stops them; the user confirms by feel.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "shell/page_call.hpp"
#include "shell/runtime.hpp"

namespace tessaly {

struct VibrationOutcome {
  std::string status;
  std::string method;
  std::string message;
};

// Compact JSON: status, method, message.
std::string serialize_vibration_outcome(const VibrationOutcome& outcome);

// The slots from `start` up to but not including `end` that hold a controller, in order.
// REQUIRES: end <= 4.
std::vector<std::uint32_t> connected_xinput_users(platform::ControllerSlots& slots,
                                                  std::uint32_t start, std::uint32_t end);

// The whole sequence, blocking for about 1.2 s when it succeeds; a refusal stops the motors
// at once and answers its phase's text.
std::expected<VibrationOutcome, std::string> run_vibration_test(platform::ControllerSlots& slots);

// Makes the slots for one run; they are released when the run ends.
using SlotsFactory = std::function<std::unique_ptr<platform::ControllerSlots>()>;

// The command's task body: runs the sequence on the runtime's blocking pool and answers
// `responder` from there, with "Windows 原生震动任务异常终止" when the work ended without a
// result (it threw, or the factory made no slots).
void test_controller_vibration(shell::Responder responder, SlotsFactory make_slots,
                               shell::Runtime& runtime);

}  // namespace tessaly
