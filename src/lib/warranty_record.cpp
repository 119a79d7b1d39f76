#include "lib/warranty_record.hpp"

#include <array>
#include <bitset>
#include <charconv>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace tessaly {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, kWarrantyLookupFields> kKeys = {
    "status",        "serial",     "model",         "warrantyState", "warrantyEnd", "firstSeenAt",
    "lastCheckedAt", "checkCount", "uniqueClients", "source",        "message",
};

constexpr std::size_t kStatus = 0;
constexpr std::size_t kCheckCount = 7;
constexpr std::size_t kUniqueClients = 8;
constexpr std::size_t kMaxDepth = 127;

std::optional<std::string>* optional_text(WarrantyLookup& r, std::size_t field) {
  switch (field) {
    case 1:
      return &r.serial;
    case 2:
      return &r.model;
    case 3:
      return &r.warranty_state;
    case 4:
      return &r.warranty_end;
    case 5:
      return &r.first_seen_at;
    case 6:
      return &r.last_checked_at;
    case 9:
      return &r.source;
    case 10:
      return &r.message;
    default:
      return nullptr;
  }
}

std::optional<std::uint64_t>& optional_count(WarrantyLookup& r, std::size_t field) {
  return field == kCheckCount ? r.check_count : r.unique_clients;
}

bool is_count(std::size_t field) { return field == kCheckCount || field == kUniqueClients; }

// What a value event carried, for the type checks and their messages.
enum class Kind { null, boolean, negative, unsigned_int, floating, string, object, array };

const char* describe(Kind kind) {
  switch (kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "a boolean";
    case Kind::negative:
      return "a negative integer";
    case Kind::unsigned_int:
      return "an unsigned integer";
    case Kind::floating:
      return "a floating-point number";
    case Kind::string:
      return "a string";
    case Kind::object:
      return "an object";
    case Kind::array:
      return "an array";
  }
  return "a value";
}

// SAX consumer for one record. The record's own container is depth 1; every container
// below it can only be a thrown-away value of an unknown key, since no field is a
// container. The lexer has already checked number syntax, so a count is exactly an
// unsigned-integer event: "-0" arrives as a signed integer, "5.0", "1e2" and anything
// above 2^64-1 as floating point.
class RecordReader {
 public:
  bool null() { return value(Kind::null, nullptr, 0); }
  bool boolean(bool) { return value(Kind::boolean, nullptr, 0); }
  bool number_integer(Json::number_integer_t) { return value(Kind::negative, nullptr, 0); }
  bool number_unsigned(Json::number_unsigned_t n) { return value(Kind::unsigned_int, nullptr, n); }
  bool number_float(Json::number_float_t, const Json::string_t&) {
    return value(Kind::floating, nullptr, 0);
  }
  bool string(Json::string_t& s) { return value(Kind::string, &s, 0); }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Kind::object); }
  bool start_array(std::size_t) { return open(Kind::array); }

  bool key(Json::string_t& k) {
    if (depth_ > 1) return true;
    pending_ = warranty_lookup_field_index(k);
    if (pending_) {
      if (seen_.test(*pending_)) return fail("duplicate field `" + std::string(k) + "`");
      seen_.set(*pending_);
    }
    return true;
  }

  bool end_object() {
    if (--depth_ >= 1) return true;  // a thrown-away value closed
    if (!seen_.test(kStatus)) return fail("missing field `status`");
    return true;
  }

  bool end_array() {
    if (--depth_ >= 1) return true;
    if (element_ < kWarrantyLookupFields) return wrong_length(element_);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    return fail(ex.what());
  }

  WarrantyLookup& record() { return record_; }
  std::string& error() { return error_; }

 private:
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  bool wrong_length(std::size_t n) {
    std::string m = "invalid length " + std::to_string(n) + ", expected ";
    warranty_lookup_expected_text(m);
    m += " with 11 elements";
    return fail(std::move(m));
  }

  bool open(Kind kind) {
    if (depth_ == 0) {
      form_ = kind;
      depth_ = 1;
      return true;
    }
    if (depth_ == 1 && !take_slot(kind, nullptr, 0)) return false;
    if (++depth_ > kMaxDepth) return fail("recursion limit exceeded");
    return true;
  }

  bool value(Kind kind, Json::string_t* text, std::uint64_t n) {
    if (depth_ == 0) {
      std::string m = std::string("invalid type: ") + describe(kind) + ", expected ";
      warranty_lookup_expected_text(m);
      return fail(std::move(m));
    }
    if (depth_ > 1) return true;  // inside a thrown-away container
    return take_slot(kind, text, n);
  }

  // One value at the record's level: the member's value in the object form, the next
  // element in the array form.
  bool take_slot(Kind kind, Json::string_t* text, std::uint64_t n) {
    std::optional<std::size_t> field;
    if (form_ == Kind::object) {
      field = pending_;
      pending_.reset();
      if (!field) return true;  // unknown key: any well-formed value goes
    } else {
      if (element_ >= kWarrantyLookupFields) return wrong_length(element_ + 1);
      field = element_++;
    }
    return assign(*field, kind, text, n);
  }

  bool assign(std::size_t field, Kind kind, Json::string_t* text, std::uint64_t n) {
    if (field == kStatus) {
      if (kind != Kind::string) return wrong_type(kind, "a string");
      record_.status = std::move(*text);
      return true;
    }
    if (is_count(field)) {
      auto& slot = optional_count(record_, field);
      if (kind == Kind::null) {
        slot.reset();
      } else if (kind == Kind::unsigned_int) {
        slot = n;
      } else {
        return wrong_type(kind, "an unsigned 64-bit integer or null");
      }
      return true;
    }
    auto* slot = optional_text(record_, field);
    if (kind == Kind::null) {
      slot->reset();
    } else if (kind == Kind::string) {
      *slot = std::move(*text);
    } else {
      return wrong_type(kind, "a string or null");
    }
    return true;
  }

  bool wrong_type(Kind kind, const char* expected) {
    return fail(std::string("invalid type: ") + describe(kind) + ", expected " + expected);
  }

  Kind form_ = Kind::null;
  std::size_t depth_ = 0;
  std::size_t element_ = 0;
  std::optional<std::size_t> pending_;
  std::bitset<kWarrantyLookupFields> seen_;
  WarrantyLookup record_;
  std::string error_;
};

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, run);
  out += '"';
}

namespace {

void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

void append_optional(std::string& out, const std::optional<std::uint64_t>& count) {
  if (!count) {
    out += "null";
    return;
  }
  char digits[20];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *count);
  out.append(digits, end);
}

std::size_t text_size(const std::optional<std::string>& t) { return t ? t->size() : 0; }

}  // namespace

std::optional<std::size_t> warranty_lookup_field_index(std::string_view key) {
  auto is = [&](std::size_t field) -> std::optional<std::size_t> {
    if (key == kKeys[field]) return field;
    return std::nullopt;
  };
  switch (key.size()) {
    case 5:
      return is(2);
    case 6:
      if (auto f = is(0)) return f;
      if (auto f = is(1)) return f;
      return is(9);
    case 7:
      return is(10);
    case 10:
      return is(7);
    case 11:
      if (auto f = is(4)) return f;
      return is(5);
    case 13:
      if (auto f = is(3)) return f;
      if (auto f = is(6)) return f;
      return is(8);
    default:
      return std::nullopt;
  }
}

void warranty_lookup_expected_text(std::string& sink) { sink += "struct WarrantyLookup"; }

std::expected<WarrantyLookup, std::string> deserialize_warranty_lookup(std::string_view body) {
  // The library skips a byte-order mark by itself; for this reader it is not whitespace.
  if (body.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(std::string("expected value at byte 1, found a byte-order mark"));
  }
  // The library's lexer takes a NUL between tokens for the end of the input, also when it
  // is given the length, and would accept a record followed by a NUL and anything at all.
  // JSON never holds a raw NUL (inside a string it would be a control character), so one
  // anywhere makes the body unreadable.
  if (const auto nul = body.find('\0'); nul != std::string_view::npos) {
    return std::unexpected("unexpected NUL at byte " + std::to_string(nul + 1));
  }
  RecordReader reader;
  bool ok = false;
  try {
    ok = Json::sax_parse(body.begin(), body.end(), &reader, Json::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& e) {
    reader.error() = e.what();
    ok = false;
  }
  if (!ok) {
    if (reader.error().empty()) reader.error() = "invalid JSON";
    return std::unexpected(std::move(reader.error()));
  }
  return std::move(reader.record());
}

std::string serialize_warranty_lookup(const WarrantyLookup& r) {
  std::string out;
  // Keys, quotes, separators and nulls come to under 200 bytes; escapes may add more.
  out.reserve(200 + r.status.size() + text_size(r.serial) + text_size(r.model) +
              text_size(r.warranty_state) + text_size(r.warranty_end) + text_size(r.first_seen_at) +
              text_size(r.last_checked_at) + text_size(r.source) + text_size(r.message) + 40);
  auto member = [&](std::size_t field, const auto& value) {
    out += field == 0 ? "{\"" : ",\"";
    out += kKeys[field];
    out += "\":";
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
      append_json_string(out, value);
    } else {
      append_optional(out, value);
    }
  };
  member(0, r.status);
  member(1, r.serial);
  member(2, r.model);
  member(3, r.warranty_state);
  member(4, r.warranty_end);
  member(5, r.first_seen_at);
  member(6, r.last_checked_at);
  member(7, r.check_count);
  member(8, r.unique_clients);
  member(9, r.source);
  member(10, r.message);
  out += '}';
  return out;
}

}  // namespace tessaly
