#include "lib/dispatch.hpp"

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "lib/scan.hpp"

namespace tessaly {
namespace {

constexpr std::string_view kScan = "scan_controllers";
constexpr std::string_view kVibration = "test_controller_vibration";
constexpr std::string_view kLookup = "lookup_warranty";

void answer_scan(shell::Responder& responder, platform::DeviceQuery& query) {
  std::expected<std::vector<DetectedController>, std::string> result;
  try {
    result = scan_controllers(query);
  } catch (const std::exception& e) {
    // Nothing may cross into the shell's UI loop; the failure's own text is the reason.
    result = std::unexpected("无法读取 Windows USB 设备：" + std::string(e.what()));
  }
  if (result) {
    responder.resolve(serialize_detected_controllers(*result));
  } else {
    responder.reject(std::move(result.error()));
  }
}

// The lookup's task: the arguments first, in order, then the command.
void lookup_task(shell::PageCall& call, const WarrantyEndpoint& endpoint) {
  auto serial = shell::read_required_text(kLookup, call.body, "serial");
  if (!serial) return call.responder.reject(std::move(serial.error()));
  auto client_id = shell::read_required_text(kLookup, call.body, "clientId");
  if (!client_id) return call.responder.reject(std::move(client_id.error()));
  auto poll = shell::read_optional_bool(kLookup, call.body, "poll");
  if (!poll) return call.responder.reject(std::move(poll.error()));

  auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
  try {
    lookup_warranty(LookupArgs{std::move(*serial), std::move(*client_id), *poll}, endpoint,
                    [responder](std::expected<WarrantyLookup, std::string> result) {
                      if (result) {
                        responder->resolve(serialize_warranty_lookup(*result));
                      } else {
                        responder->reject(std::move(result.error()));
                      }
                    });
  } catch (...) {
    // When the look-up threw before it kept its callback, nobody else will answer.
    if (responder.use_count() == 1) responder->reject("保修查询服务暂未连接");
  }
}

}  // namespace

bool dispatch_call(shell::PageCall&& call, const Commands& commands) {
  const std::string_view name = call.command;
  if (name == kScan) {
    answer_scan(call.responder, commands.device_query);
    return true;
  }
  if (name == kVibration) {
    // The task takes the responder alone; the arguments go unread with the call.
    auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
    const bool started = commands.runtime.spawn(
        [responder, make_slots = commands.make_slots, runtime = &commands.runtime] {
          test_controller_vibration(std::move(*responder), make_slots, *runtime);
        });
    // No worker could be started: the task ended before it began.
    if (!started) responder->reject("Windows 原生震动任务异常终止");
    return true;
  }
  if (name == kLookup) {
    auto taken = std::make_shared<shell::PageCall>(std::move(call));
    const bool started = commands.runtime.spawn(
        [taken, endpoint = commands.warranty_endpoint] { lookup_task(*taken, endpoint); });
    if (!started) taken->responder.reject("保修查询服务暂未连接");
    return true;
  }
  return false;
}

bool invoke_handler(shell::PageCall&& call) {
  static const Commands commands{
      .device_query = platform::system_device_query(),
      .make_slots = platform::open_system_slots,
      .warranty_endpoint = default_warranty_endpoint(),
      .runtime = shell::Runtime::shared(),
  };
  return dispatch_call(std::move(call), commands);
}

}  // namespace tessaly
