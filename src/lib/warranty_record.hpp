// The warranty service's answer, which is also the value of lookup_warranty: read from the
// answer body, written for the page, no field looked at in between.
//
// The reader is strict on purpose: an answer the page could misread (a count with a
// fraction, a key given twice, trailing bytes) makes the whole answer unreadable rather
// than half-read. The writer always gives all eleven keys in field order, absent values as
// null, so the page never sees the service's own text.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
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

  friend bool operator==(const WarrantyLookup&, const WarrantyLookup&) = default;
};

inline constexpr std::size_t kWarrantyLookupFields = 11;

// The field number (0 `status` … 10 `message`) of an object key, compared whole and
// case-sensitively after JSON escapes were undone; nullopt for a key the record ignores.
std::optional<std::size_t> warranty_lookup_field_index(std::string_view key);

// Appends the reader's name for what it expected ("struct WarrantyLookup").
void warranty_lookup_expected_text(std::string& sink);

// Reads one record from a complete answer body: an object with `status` required, or an
// array of exactly eleven elements in field order; only whitespace may follow. The
// failure text is for diagnosis only; no caller shows it.
std::expected<WarrantyLookup, std::string> deserialize_warranty_lookup(std::string_view body);

// Appends `text` as a JSON string, escaping only what JSON requires: '"' and '\\', the
// short escapes \b \f \n \r \t, every other byte below 0x20 as \u00xx (lower case). All
// other bytes, '/' and non-ASCII included, are copied unchanged.
void append_json_string(std::string& out, std::string_view text);

// Compact JSON, all eleven keys in field order. Cannot fail.
std::string serialize_warranty_lookup(const WarrantyLookup& record);

}  // namespace tessaly
