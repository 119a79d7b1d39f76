// Device listings of any bytes, any length and any line shape, through the line parser and
// the serial rule. Besides not crashing, every record must hold what the scan promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/scan.hpp"
#include "lib/serial.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool is_serial(std::string_view serial) {
  if (serial.size() < 12 || serial.size() > 32) return false;
  for (char c : serial) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto serial = tessaly::normalize_serial(bytes)) require(is_serial(*serial));

  for (const auto& record : tessaly::parse_pnp_output(bytes)) {
    require(record.vendor_id == 0x045E);
    require(!tessaly::controller_model(record.product_id).empty());
    require(is_serial(record.serial));
    require(tessaly::normalize_serial(record.raw_serial) == record.serial);
    require(record.platform == "Windows");
    const std::string json = tessaly::serialize_detected_controller(record);
    require(json.starts_with("{\"name\":") && json.ends_with("}"));
  }

  // A single line as it comes, undecoded bytes included.
  if (auto record = tessaly::parse_pnp_line(bytes)) {
    require(is_serial(record->serial));
    (void)tessaly::serialize_detected_controller(*record);
  }
  return 0;
}
