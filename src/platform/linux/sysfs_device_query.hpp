// The device query on Linux: the USB devices of the kernel's device tree, printed the way
// the controller scan expects a device listing ("<product>\tUSB\VID_<vendor>&PID_<product
// id>\<serial>"), one line per device of vendor 045E, entries in the order of their names.
//
// Thread-safety: holds only its root path; run() may be called from several threads.
#pragma once

#include <string>

#include "platform/platform.hpp"

namespace tessaly::platform {

class SysfsDeviceQuery final : public DeviceQuery {
 public:
  // `root` is the device directory, /sys/bus/usb/devices on a real machine.
  explicit SysfsDeviceQuery(std::string root);

  // Exit code 0 with the listing. A missing root is a machine without USB: exit code 0 and
  // no output. A root that cannot be listed is the query's failure (os_error_text).
  std::expected<QueryOutput, std::string> run() override;

 private:
  std::string root_;
};

}  // namespace tessaly::platform
