// The warranty service's answer, which is also the value of lookup_warranty: read from the
// answer body, written for the page, no field looked at in between.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

struct WarrantyLookup {
  std::string status;
  std::optional<std::string> serial;
  std::optional<std::string> model;
  std::optional<std::string> warranty_state;
  std::optional<std::string> warranty_end;
  std::optional<std::string> first_seen_at;
  std::optional<std::string> last_checked_at;
  std::optional<std::uint64_t> check_count;
  std::optional<std::uint64_t> unique_clients;
  std::optional<std::string> source;
  std::optional<std::string> message;
};

// The failure text is for diagnosis only; no caller shows it.
std::expected<WarrantyLookup, std::string> deserialize_warranty_lookup(std::string_view body);
std::string serialize_warranty_lookup(const WarrantyLookup& record);

}  // namespace tessaly
