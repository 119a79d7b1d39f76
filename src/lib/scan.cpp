/*
 * Turns the device query's listing into records of known wired controllers. scan_controllers runs
 * the query once, and parse_pnp_output decodes the output lossily and cuts it into lines.
 * parse_pnp_line passes each line through the vendor check, the product-id table and
 * normalize_serial before building a record. A line that fails any check is dropped silently, so a
 * listing without controllers gives an empty vector, not an error. The serializers render the
 * records as compact JSON for the page.
 */
#include "lib/scan.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/utf8.hpp"
#include "lib/serial.hpp"

namespace tessaly {
namespace {

constexpr std::uint16_t kMicrosoftVendorId = 0x045E;

struct Model {
  std::uint16_t product_id;
  std::string_view text;
};
// Only these product ids yield records; for any other id controller_model returns an empty view,
// which parse_pnp_line treats as a rejection.
constexpr std::array<Model, 5> kModels = {{
    {0x02D1, "Xbox One 无线手柄（1537）"},
    {0x02DD, "Xbox One 无线手柄（1697）"},
    {0x02EA, "Xbox 无线手柄（1708）"},
    {0x0B00, "Xbox Elite 无线手柄 2 代"},
    {0x0B12, "Xbox Series X|S 无线手柄（1914）"},
}};

// True for bytes of the form 10xxxxxx, which continue a multi-byte UTF-8 character.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The pieces of `text` between `separator`s, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator) {
  // For example, "a&&b" split on '&' gives "a", "" and "b", and an empty text gives one empty
  // piece.
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::string_view controller_model(std::uint16_t product_id) {
  for (const auto& model : kModels) {
    if (model.product_id == product_id) return model.text;
  }
  return {};
}

bool contains_vendor_id(std::string_view segment) {
  return segment.find("VID_045E") != std::string_view::npos;
}

std::optional<std::string_view> find_pid_hex(std::string_view segment) {
  // For example, "VID_045E&PID_0B12&MI_00" gives "0B12". The whole rest of the piece is returned,
  // and parse_pid_hex reads only its first four bytes.
  for (auto piece : split(segment, '&')) {
    if (piece.starts_with("PID_")) return piece.substr(4);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> parse_pid_hex(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  // Four whole characters: a fifth byte that continues a character would cut it.
  if (text.size() > 4 && is_continuation(static_cast<unsigned char>(text[4]))) {
    return std::nullopt;
  }
  std::string_view digits = text.substr(0, 4);
  // With a leading '+', only three digits are read. For example, "+B12" gives 0xB12, which matches
  // no known model and is rejected later.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  unsigned value = 0;
  for (char c : digits) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    // At most four digits are read, so value stays at or below 0xFFFF and the cast loses nothing.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<DetectedController> parse_pnp_line(std::string_view line) {
  const auto tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  // The id is trimmed and upper-cased so that vendor and product text match in any case. The name
  // keeps its original case, and raw_serial comes out upper-cased.
  const std::string id = ascii_upper(trim_unicode_whitespace(line.substr(tab + 1)));

  const auto segments = split(id, '\\');
  // The id needs at least three backslash-separated segments, and the first must be exactly "USB".
  if (segments.size() < 3 || segments[0] != "USB") return std::nullopt;
  const std::string_view ids = segments[1];
  const std::string_view instance = segments[2];
  // When the instance has no '&', rfind gives npos, npos + 1 wraps to 0, and the whole segment
  // becomes the raw serial.
  const std::string_view raw_serial = instance.substr(instance.rfind('&') + 1);

  if (!contains_vendor_id(ids)) return std::nullopt;
  const auto pid_hex = find_pid_hex(ids);
  if (!pid_hex) return std::nullopt;
  const auto product_id = parse_pid_hex(*pid_hex);
  if (!product_id) return std::nullopt;
  const std::string_view model = controller_model(*product_id);
  if (model.empty()) return std::nullopt;
  auto serial = normalize_serial(raw_serial);
  if (!serial) return std::nullopt;

  // detected_at is read per line, so records from one listing may carry different times.
  return DetectedController{
      .name = std::string(trim_unicode_whitespace(line.substr(0, tab))),
      .model = std::string(model),
      .vendor_id = kMicrosoftVendorId,
      .product_id = *product_id,
      .serial = std::move(*serial),
      .raw_serial = std::string(raw_serial),
      .platform = "Windows",
      .detected_at = platform::now_millis(),
  };
}

std::vector<DetectedController> parse_pnp_output(std::string_view output) {
  const std::string text = base::utf8_lossy(output);
  std::vector<DetectedController> records;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (lf == std::string_view::npos) {
      rest = {};
    } else {
      rest.remove_prefix(lf + 1);
      // A last line without LF keeps a trailing CR. The trim on the id removes it anyway, because
      // CR is one of the whitespace entries.
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    if (auto record = parse_pnp_line(line)) records.push_back(std::move(*record));
  }
  return records;
}

std::string serialize_detected_controller(const DetectedController& record) {
  nlohmann::ordered_json json;
  json["name"] = record.name;
  json["model"] = record.model;
  json["vendorId"] = record.vendor_id;
  json["productId"] = record.product_id;
  json["serial"] = record.serial;
  json["rawSerial"] = record.raw_serial;
  json["platform"] = record.platform;
  json["detectedAt"] = record.detected_at;
  // An indent of -1 gives compact output. The replace handler substitutes invalid UTF-8 in a field
  // instead of throwing.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string serialize_detected_controllers(const std::vector<DetectedController>& records) {
  std::string out = "[";
  for (const auto& record : records) {
    // A size above 1 means an object has already been written, so a comma separates it from the
    // next one.
    if (out.size() > 1) out += ',';
    out += serialize_detected_controller(record);
  }
  out += ']';
  return out;
}

std::expected<std::vector<DetectedController>, std::string> scan_controllers(
    platform::DeviceQuery& query) {
  auto output = query.run();
  if (!output) return std::unexpected("无法读取 Windows USB 设备：" + output.error());
  // A non-zero exit code discards whatever output the query produced.
  if (output->exit_code != 0) return std::unexpected(std::string("Windows 未能返回 USB 设备信息"));
  return parse_pnp_output(output->standard_output);
}

}  // namespace tessaly
