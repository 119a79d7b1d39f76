/*
 * Finds up to four rumble-capable event devices and drives them as controller slots.
 * event_device_paths lists a directory's event<N> entries in numeric order, and the constructor
 * offers each path to the opener until four devices are held, so slot numbers count only devices
 * that opened. set_speeds hands a slot's speeds to its device, which uploads or updates one
 * FF_RUMBLE effect and starts it with an EV_FF write.
 */
#include "platform/linux/evdev_slots.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/linux/owned_handles.hpp"

namespace tessaly::platform {
namespace {

constexpr std::size_t kSlotCount = 4;

class EvdevRumble final : public RumbleDevice {
 public:
  explicit EvdevRumble(Fd fd) : fd_(std::move(fd)) {}

  bool set_rumble(std::uint16_t strong, std::uint16_t weak) override {
    // With no effect uploaded there is nothing to stop; otherwise writing value 0 for the effect's
    // id stops it but keeps it uploaded.
    if (strong == 0 && weak == 0) return effect_ < 0 || play(0);
    ff_effect effect{};
    effect.type = FF_RUMBLE;
    effect.id = effect_;  // -1 uploads a new effect, an id updates that one
    effect.u.rumble.strong_magnitude = strong;
    effect.u.rumble.weak_magnitude = weak;
    // As long as the field allows: a speed holds until it is changed or stopped.
    effect.replay.length = 0xFFFF;
    if (ioctl(fd_.get(), EVIOCSFF, &effect) < 0) return false;
    // The kernel returns the assigned id in effect.id, so later calls update this effect rather
    // than upload another.
    effect_ = effect.id;
    return play(1);
  }

 private:
  bool play(int value) {
    input_event event{};
    event.type = EV_FF;
    event.code = static_cast<std::uint16_t>(effect_);
    event.value = value;
    return write(fd_.get(), &event, sizeof event) == static_cast<ssize_t>(sizeof event);
  }

  // Closing erases the effects this descriptor uploaded, which also stops them.
  Fd fd_;
  short effect_ = -1;
};

bool offers_rumble(int fd) {
  constexpr std::size_t kBitsPerLong = sizeof(unsigned long) * CHAR_BIT;
  // One bit per force-feedback code up to FF_MAX: with FF_MAX 127 and 64-bit longs, (127 + 64) /
  // 64 gives two longs, bits 0 to 127.
  unsigned long bits[(FF_MAX + kBitsPerLong) / kBitsPerLong] = {};
  if (ioctl(fd, EVIOCGBIT(EV_FF, sizeof bits), bits) < 0) return false;
  // FF_RUMBLE is 80: with 64-bit longs its bit is bit 16 of bits[1].
  return (bits[FF_RUMBLE / kBitsPerLong] >> (FF_RUMBLE % kBitsPerLong)) & 1;
}

}  // namespace

std::unique_ptr<RumbleDevice> open_rumble_device(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0 || !offers_rumble(fd.get())) return nullptr;
  return std::make_unique<EvdevRumble>(std::move(fd));
}

std::vector<std::string> event_device_paths(const std::string& dir) {
  std::vector<std::pair<unsigned, std::string>> numbered;
  if (const DirHandle handle{opendir(dir.c_str())}) {
    while (const dirent* entry = readdir(handle.get())) {
      const std::string_view name = entry->d_name;
      if (!name.starts_with("event")) continue;
      const std::string_view digits = name.substr(5);
      unsigned number = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), number);
      // Skips names like event, event1a, or an N too large for unsigned; a sign is rejected too,
      // so event-1 is skipped.
      if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) continue;
      numbered.emplace_back(number, dir + "/" + std::string(name));
    }
  }
  // Pairs sort by number first, so event2 precedes event10.
  std::ranges::sort(numbered);
  std::vector<std::string> paths;
  for (auto& [number, path] : numbered) paths.push_back(std::move(path));
  return paths;
}

EvdevSlots::EvdevSlots(const std::string& input_dir, const RumbleOpener& open) {
  for (const auto& path : event_device_paths(input_dir)) {
    if (devices_.size() == kSlotCount) break;
    // Paths that fail to open or lack rumble take no slot.
    if (auto device = open(path)) devices_.push_back(std::move(device));
  }
}

bool EvdevSlots::present(std::uint32_t slot) { return slot < devices_.size(); }

bool EvdevSlots::set_speeds(std::uint32_t slot, std::uint16_t left, std::uint16_t right) {
  return slot < devices_.size() && devices_[slot]->set_rumble(left, right);
}

void EvdevSlots::sleep_ms(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace tessaly::platform
