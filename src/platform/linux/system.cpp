/*
 * Wires the Linux layers: one static SysfsDeviceQuery over /sys/bus/usb/devices, and a new
 * EvdevSlots over /dev/input per call.
 */
#include "platform/linux/evdev_slots.hpp"
#include "platform/linux/sysfs_device_query.hpp"
#include "platform/platform.hpp"

namespace tessaly::platform {

DeviceQuery& system_device_query() {
  static SysfsDeviceQuery query("/sys/bus/usb/devices");
  return query;
}

std::unique_ptr<ControllerSlots> open_system_slots() {
  return std::make_unique<EvdevSlots>("/dev/input");
}

}  // namespace tessaly::platform
