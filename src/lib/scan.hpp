// scan_controllers: which Xbox wireless controllers are plugged in by USB, each with its
// model, USB ids and board serial, read from the device query's listing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace tessaly {

struct DetectedController {
  std::string name;
  std::string model;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string serial;
  std::string raw_serial;
  std::string platform;
  std::uint64_t detected_at = 0;
};

// The model text of one of the five known product ids; empty for any other id.
std::string_view controller_model(std::uint16_t product_id);

// Whether "VID_045E" occurs in `segment` (case-sensitive).
bool contains_vendor_id(std::string_view segment);

// The text after "PID_" in the first '&'-piece of `segment` that begins with it.
std::optional<std::string_view> find_pid_hex(std::string_view segment);

// The first four characters of `text` as a hexadecimal number; the first may be '+'.
std::optional<std::uint16_t> parse_pid_hex(std::string_view text);

// One listing line (without its line end): "<name>\t<device id>", or nothing when the line
// is no known controller with a serial. detected_at is the time of the call.
std::optional<DetectedController> parse_pnp_line(std::string_view line);

// The listing's bytes decoded as UTF-8 (each bad sequence one U+FFFD), cut into lines
// (LF or CR LF; a last line without LF counts) and parsed, in order; no line is an error.
std::vector<DetectedController> parse_pnp_output(std::string_view output);

// Compact JSON, keys in field order (camelCase).
std::string serialize_detected_controller(const DetectedController& record);
// A JSON array of serialize_detected_controller objects, "[]" when empty.
std::string serialize_detected_controllers(const std::vector<DetectedController>& records);

// Runs the query once and parses its listing. Errors: "无法读取 Windows USB 设备：<reason>"
// when it could not run, "Windows 未能返回 USB 设备信息" when it ended with a non-zero code.
std::expected<std::vector<DetectedController>, std::string> scan_controllers(
    platform::DeviceQuery& query);

}  // namespace tessaly
