// The operating-system seams of the controller service: the device query behind the
// controller scan, the controller slots behind the vibration test, and the clock. The
// commands see only these interfaces; tests pass fakes, the program the layers in linux/.
//
// Thread-safety: one DeviceQuery may be run from one thread at a time; a ControllerSlots
// belongs to the one run that created it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace tessaly::platform {

// What the device query printed and how it ended.
struct QueryOutput {
  int exit_code = 0;
  std::string standard_output;  // one line per device: name, a tab, the device id
};

// Lists the USB devices whose id begins "USB\VID_045E&PID_" (letters in any case), one line
// each: the device name, a tab, the device id "USB\VID_xxxx&PID_xxxx\<instance>".
class DeviceQuery {
 public:
  virtual ~DeviceQuery() = default;
  // The query's output, or why it could not run: kProgramNotFound, or os_error_text().
  virtual std::expected<QueryOutput, std::string> run() = 0;
};

// The reason given when the query's program does not exist on this machine.
inline constexpr const char* kProgramNotFound = "program not found";

// The system's message for `code` (an errno value) with " (os error <code>)" after it.
std::string os_error_text(int code);

// The four controller slots 0..3 and their two motors (left: the low-frequency one).
class ControllerSlots {
 public:
  virtual ~ControllerSlots() = default;
  // REQUIRES: slot < 4.
  virtual bool present(std::uint32_t slot) = 0;
  // Sets both motor speeds of `slot` (0..65535; 0 and 0 stops); false when refused.
  virtual bool set_speeds(std::uint32_t slot, std::uint16_t left, std::uint16_t right) = 0;
  // Blocks the calling thread; fakes return at once.
  virtual void sleep_ms(std::uint32_t milliseconds) = 0;
};

// This machine's own device query and controller slots (the one place that picks the layer
// of the operating system). The query lives as long as the program; each call of
// open_system_slots() makes the slots for one run.
DeviceQuery& system_device_query();
std::unique_ptr<ControllerSlots> open_system_slots();

// Whole milliseconds since 1970-01-01 UTC, rounded down; 0 for a clock set before then.
std::uint64_t now_millis();

}  // namespace tessaly::platform
