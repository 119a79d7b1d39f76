// Controller slots on Linux: the first four event devices of an input directory (by their
// number) that can play a rumble effect. A slot's speeds become one rumble effect on its
// device, the strong motor at the left speed and the weak one at the right speed.
//
// The devices are opened when the slots are made and closed with them, so one run of the
// vibration test holds them only for its own length; closing a device also ends whatever
// effect it still plays.
//
// Thread-safety: one EvdevSlots belongs to one run on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace tessaly::platform {

// One open event device with force feedback.
class RumbleDevice {
 public:
  virtual ~RumbleDevice() = default;
  // Plays one rumble effect at these magnitudes, or stops it for 0 and 0; false when the
  // device refused.
  virtual bool set_rumble(std::uint16_t strong, std::uint16_t weak) = 0;
};

// Opens `path` when it is an event device that offers rumble; nullptr for anything else.
using RumbleOpener = std::function<std::unique_ptr<RumbleDevice>(const std::string& path)>;
std::unique_ptr<RumbleDevice> open_rumble_device(const std::string& path);

// The paths of the entries "event<N>" of `dir`, by increasing N; none when it cannot be read.
std::vector<std::string> event_device_paths(const std::string& dir);

class EvdevSlots final : public ControllerSlots {
 public:
  // `input_dir` is /dev/input on a real machine.
  explicit EvdevSlots(const std::string& input_dir, const RumbleOpener& open = open_rumble_device);

  bool present(std::uint32_t slot) override;
  bool set_speeds(std::uint32_t slot, std::uint16_t left, std::uint16_t right) override;
  void sleep_ms(std::uint32_t milliseconds) override;

 private:
  std::vector<std::unique_ptr<RumbleDevice>> devices_;
};

}  // namespace tessaly::platform
