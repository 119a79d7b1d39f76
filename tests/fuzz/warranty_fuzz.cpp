// libFuzzer target for the warranty record reader: no input may crash it, no body holding a
// raw NUL may be accepted, and every record it accepts must survive writing and reading back
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/warranty_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto record = tessaly::deserialize_warranty_lookup(body);
  if (!record) return 0;
  if (body.find('\0') != std::string_view::npos) std::abort();
  const std::string written = tessaly::serialize_warranty_lookup(*record);
  auto back = tessaly::deserialize_warranty_lookup(written);
  if (!back || !(*back == *record)) std::abort();
  if (tessaly::serialize_warranty_lookup(*back) != written) std::abort();
  return 0;
}
