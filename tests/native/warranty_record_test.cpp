/*
 * Tests the reader and writer of the warranty look-up record. deserialize_warranty_lookup takes
 * either a JSON object keyed by the eleven field names or an eleven-element array in the same
 * order, and returns an error text instead of a record for each malformed body tried here. The
 * helpers build expected records: with_status sets the status alone, and finished sets every
 * field. The tests compare parsed records with these, check the writer's exact output byte for
 * byte, and send records through serialize_warranty_lookup and back again.
 */
#include "lib/warranty_record.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

using namespace std::string_literals;

// The writer's exact output for a record holding only a status. All eleven keys appear in
// field-index order, with null for each absent field, so an absent field is written out and never
// dropped.
constexpr std::string_view kAllNull =
    R"({"status":"pending","serial":null,"model":null,"warrantyState":null,"warrantyEnd":null,)"
    R"("firstSeenAt":null,"lastCheckedAt":null,"checkCount":null,"uniqueClients":null,)"
    R"("source":null,"message":null})";

// Only status is set; the other ten fields keep their defaults, which the tests expect to be
// written as null and to compare equal to a parsed null.
WarrantyLookup with_status(std::string status) {
  WarrantyLookup r;
  r.status = std::move(status);
  return r;
}

// Every field is set, and message is an empty string rather than absent, so a parse that turned ""
// into null, or null into "", would not compare equal.
WarrantyLookup finished() {
  WarrantyLookup r;
  r.status = "ok";
  r.serial = "ABCDEFGH1234";
  r.model = "Xbox Wireless Controller";
  r.warranty_state = "active";
  r.warranty_end = "2027-03-01";
  r.first_seen_at = "2026-11-02T08:15:00Z";
  r.last_checked_at = "2026-12-15T10:00:00Z";
  r.check_count = 7;
  r.unique_clients = 2;
  r.source = "microsoft";
  r.message = "";
  return r;
}

// Wraps `inner` in `levels` opening brackets and as many closing ones; nest(2, "") gives "[[]]".
// Inside the record object, nest(126, "") makes 127 levels in all and nest(127, "") makes 128,
// which probes the nesting limit from both sides.
std::string nest(int levels, std::string_view inner) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += '[';
  s += inner;
  for (int i = 0; i < levels; ++i) s += ']';
  return s;
}

// A body holding only status parses to with_status("pending"), and writing that record back gives
// all eleven keys, as in kAllNull.
TEST(WarrantyRecord, StatusAloneGivesTenAbsentFieldsAndAllKeysWritten) {
  auto r = deserialize_warranty_lookup(R"({"status":"pending"})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, with_status("pending"));
  EXPECT_EQ(serialize_warranty_lookup(*r), kAllNull);
}

// Members may come in any order and the writer restores the fixed order. Unknown keys are skipped
// whatever their values, even when they repeat ("extra" twice) or differ from a known key only by
// case or a trailing space ("Status", "status ").
TEST(WarrantyRecord, MemberOrderAndUnknownMembersDoNotMatter) {
  const std::string shuffled =
      R"({"message":"","source":"microsoft","uniqueClients":2,"checkCount":7,)"
      R"("extra":{"a":[1,2,{"b":null}],"c":"\ud83d\ude00"},"lastCheckedAt":"2026-12-15T10:00:00Z",)"
      R"("firstSeenAt":"2026-11-02T08:15:00Z","warrantyEnd":"2027-03-01","extra":5,)"
      R"("warrantyState":"active","model":"Xbox Wireless Controller","serial":"ABCDEFGH1234",)"
      R"("Status":1,"status ":2,"status":"ok"})";
  auto r = deserialize_warranty_lookup(shuffled);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, finished());
  EXPECT_EQ(serialize_warranty_lookup(*r),
            R"({"status":"ok","serial":"ABCDEFGH1234","model":"Xbox Wireless Controller",)"
            R"("warrantyState":"active","warrantyEnd":"2027-03-01",)"
            R"("firstSeenAt":"2026-11-02T08:15:00Z","lastCheckedAt":"2026-12-15T10:00:00Z",)"
            R"("checkCount":7,"uniqueClients":2,"source":"microsoft","message":""})");
}

// In the array form each position maps to the field of the same index. A null element leaves that
// field absent, so a status followed by ten nulls equals with_status.
TEST(WarrantyRecord, ArrayForm) {
  auto r = deserialize_warranty_lookup(
      R"(["ok","ABCDEFGH1234","Xbox Wireless Controller","active","2027-03-01",)"
      R"("2026-11-02T08:15:00Z","2026-12-15T10:00:00Z",7,2,"microsoft",""])");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, finished());
  auto nulls = deserialize_warranty_lookup(
      R"(["pending",null,null,null,null,null,null,null,null,null,null])");
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_EQ(*nulls, with_status("pending"));
}

// Keys must match byte for byte: a changed case, a trailing space, an empty key or an embedded NUL
// gives nullopt. The length-taking string_view keeps the NUL, which makes "status\0" a 7-byte key.
TEST(WarrantyRecord, FieldIndexComparesWholeKeysByBytes) {
  struct Case {
    std::string_view key;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {"status", 0},
      {"serial", 1},
      {"model", 2},
      {"warrantyState", 3},
      {"warrantyEnd", 4},
      {"firstSeenAt", 5},
      {"lastCheckedAt", 6},
      {"checkCount", 7},
      {"uniqueClients", 8},
      {"source", 9},
      {"message", 10},
      {"Status", std::nullopt},
      {"status ", std::nullopt},
      {"", std::nullopt},
      {"modeL", std::nullopt},
      {"checkcount", std::nullopt},
      {std::string_view("status\0", 7), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(warranty_lookup_field_index(c.key), c.index) << "key: " << c.key;
  }
  // warranty_lookup_expected_text appends to its argument rather than replacing it, so the prefix
  // already in the sink stays.
  std::string sink = "expected ";
  warranty_lookup_expected_text(sink);
  EXPECT_EQ(sink, "expected struct WarrantyLookup");
}

// A count is accepted only as a plain non-negative integer up to 18446744073709551615, or as null.
// Signs (including "-0"), fractions even with a zero part, exponents, leading zeros, quoted
// digits, one past the maximum, and other JSON types are all refused.
TEST(WarrantyRecord, Counts) {
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> count;  // nullopt with ok: absent
    bool ok;
  };
  const Case cases[] = {
      {"3", 3, true},
      {"0", 0, true},
      {"18446744073709551615", 18446744073709551615ull, true},
      {"null", std::nullopt, true},
      {"-1", std::nullopt, false},
      {"-0", std::nullopt, false},
      {"3.0", std::nullopt, false},
      {"5.0", std::nullopt, false},
      {"1e2", std::nullopt, false},
      {"5e0", std::nullopt, false},
      {"1E2", std::nullopt, false},
      {"18446744073709551616", std::nullopt, false},
      {"99999999999999999999999", std::nullopt, false},
      {"-9223372036854775809", std::nullopt, false},
      {"\"3\"", std::nullopt, false},
      {"\"5\"", std::nullopt, false},
      {"true", std::nullopt, false},
      {"01", std::nullopt, false},
      {"+1", std::nullopt, false},
      {"[]", std::nullopt, false},
  };
  for (const auto& c : cases) {
    for (std::string_view key : {"checkCount", "uniqueClients"}) {
      // The value goes next to status "ok", so only the count can decide the outcome; for the
      // value "01" the body is {"status":"ok","checkCount":01}.
      const std::string body = std::string(R"({"status":"ok",")") + std::string(key) +
                               "\":" + std::string(c.value) + "}";
      auto r = deserialize_warranty_lookup(body);
      ASSERT_EQ(r.has_value(), c.ok) << body;
      if (!r) continue;
      // A null count should come back as an absent field, which compares equal to the case's
      // nullopt.
      EXPECT_EQ(key == "checkCount" ? r->check_count : r->unique_clients, c.count) << body;
    }
  }
}

// Each body must be refused. A known key given twice fails even when both values match or the
// first is null. Text after the record fails even behind a NUL, which the s suffix keeps inside
// the std::string. Only space, tab, CR and LF count as whitespace. The array form needs exactly
// eleven elements and a string status, and 128 nesting levels fail.
TEST(WarrantyRecord, RefusedBodies) {
  struct Case {
    std::string body;
    std::string_view why;
  };
  const Case cases[] = {
      {"", "empty body"},
      {" \t\r\n", "whitespace only"},
      {"{}", "no status"},
      {R"({"Status":"ok"})", "status with a capital S"},
      {R"({"status":null})", "status null"},
      {R"({"status":5})", "status a number"},
      {R"({"status":["ok"]})", "status an array"},
      {R"({"status":"ok","model":5})", "text field a number"},
      {R"({"status":"ok","model":{}})", "text field an object"},
      {R"({"status":"ok","model":false})", "text field a boolean"},
      {R"({"serial":"A","status":"ok","serial":"A"})", "known key twice, same value"},
      {R"({"serial":null,"status":"ok","serial":"A"})", "known key twice, first null"},
      {R"({"status":"ok","status":"ok"})", "status twice"},
      {R"({"status":"ok","x":{"a":[1,2,]}})", "trailing comma in a skipped value"},
      {R"({"status":"ok",})", "trailing comma in the record"},
      {R"({"status":"ok"} {"status":"ok"})", "a second object"},
      {R"({"status":"ok"}x)", "a letter after the record"},
      {"{\"status\":\"ok\"}\0<html>junk"s, "a NUL, then junk, after the record"},
      {"{\"status\":\"a\"}\0{\"status\":\"b\",\"x\":["s, "a NUL, then half a record"},
      {"{\"status\":\"ok\"}\0"s, "a NUL alone after the record"},
      {"{\"status\":\"ok\"} \r\n\0"s, "a NUL after the trailing whitespace"},
      {"\0{\"status\":\"ok\"}"s, "a NUL before the record"},
      {"{\"status\":\"ok\",\0\"x\":1}"s, "a NUL between members"},
      {"{\"status\":\"o\0k\"}"s, "a NUL inside a kept text"},
      {"{\"status\":\"ok\",\"x\":\"\0\"}"s, "a NUL inside a skipped text"},
      {"\xEF\xBB\xBF{\"status\":\"ok\"}", "byte-order mark"},
      {"\xC2\xA0{\"status\":\"ok\"}", "no-break space before"},
      {"{\"status\":\"ok\"}\xC2\xA0", "no-break space after"},
      {"\f{\"status\":\"ok\"}", "form feed is no whitespace"},
      {"null", "null document"},
      {"\"ok\"", "string document"},
      {"5", "number document"},
      {R"(["pending",null,null,null,null,null,null,null,null,null])", "ten elements"},
      {R"(["pending",null,null,null,null,null,null,null,null,null,null,null])", "twelve elements"},
      {R"([null,null,null,null,null,null,null,null,null,null,null])", "array status null"},
      {R"(["ok",null,null,null,null,null,null,"7",null,null,null])", "array count as string"},
      {R"(["ok",null,null,null,null,null,null,null,null,null,[]])", "array element a container"},
      {"[]", "empty array"},
      {R"({"status":"ok" /* c */})", "comment"},
      {R"({'status':'ok'})", "single quotes"},
      {"{\"status\":\"o\x01k\"}", "raw control character"},
      {R"({"status":"\x41"})", "non-standard escape"},
      {R"({"status":"\ud800"})", "lone surrogate in a kept text"},
      {R"({"st\udc00atus":"ok"})", "lone surrogate in a key"},
      {"{\"status\":\"\xC3\"}", "broken UTF-8 in a kept text"},
      {"{\"status\":\"\xED\xA0\x80\"}", "UTF-8 encoded surrogate"},
      {R"({"status":"ok")", "unterminated object"},
      {R"({"status")", "key without value"},
      {"{\"status\":\"ok\",\"x\":" + nest(127, "") + "}", "128 levels through a skipped value"},
      {nest(200, ""), "deep array"},
  };
  // Only failure and a non-empty message are checked here; one message's wording is checked in
  // DuplicateFailsBeforeItsValueIsRead.
  for (const auto& c : cases) {
    auto r = deserialize_warranty_lookup(c.body);
    EXPECT_FALSE(r.has_value()) << c.why << ": " << c.body;
    if (!r) {
      EXPECT_FALSE(r.error().empty()) << c.why;
    }
  }
}

// These are the counterparts of the refusals. An empty status is still a value, and whitespace may
// surround the record. Unknown keys may repeat and hold any JSON. 127 nesting levels still parse,
// so together with the 128-level refusal the limit lies exactly between them.
TEST(WarrantyRecord, AcceptedEdges) {
  struct Case {
    std::string body;
    std::string_view why;
  };
  const Case cases[] = {
      {R"({"status":""})", "empty status is a value"},
      {" \t\r\n{\"status\":\"ok\"} \t\r\n", "whitespace around"},
      {R"({"status":"ok","x":1,"x":[true,null,-1.5e3,"s"]})", "unknown key twice"},
      {R"({"status":"ok","Serial":5,"serial ":{}})", "near-miss keys are unknown"},
      {"{\"status\":\"ok\",\"x\":" + nest(126, "") + "}", "127 levels in all"},
      {R"({"status":"ok","x":{"s":"\ud83d\ude00"}})", "escaped pair in a skipped value"},
  };
  for (const auto& c : cases) {
    auto r = deserialize_warranty_lookup(c.body);
    EXPECT_TRUE(r.has_value()) << c.why << ": " << (r ? "" : r.error());
  }
}

// The library's lexer checks every string, so thrown-away values are held to the same
// UTF-8 and surrogate rules as kept ones.
TEST(WarrantyRecord, ThrownAwayStringsAreCheckedToo) {
  EXPECT_FALSE(deserialize_warranty_lookup(R"({"status":"ok","x":"\ud800"})"));
  EXPECT_FALSE(deserialize_warranty_lookup(R"({"status":"ok","x":{"y":["\udc00"]}})"));
  EXPECT_FALSE(deserialize_warranty_lookup("{\"status\":\"ok\",\"x\":\"\xFF\"}"));
}

// The body ends right after the second "model":. An error that names the duplicate therefore shows
// the key is checked before its value is read. A one-element array reports the length it needed,
// 11.
TEST(WarrantyRecord, DuplicateFailsBeforeItsValueIsRead) {
  auto r = deserialize_warranty_lookup(R"({"status":"ok","model":"a","model":)");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("duplicate field `model`"), std::string::npos) << r.error();
  auto short_array = deserialize_warranty_lookup(R"(["ok"])");
  ASSERT_FALSE(short_array);
  EXPECT_NE(short_array.error().find("expected struct WarrantyLookup with 11 elements"),
            std::string::npos)
      << short_array.error();
}

TEST(WarrantyRecord, EscapesAreDecodedAndWrittenBackMinimally) {
  auto r = deserialize_warranty_lookup(
      R"({"status":"ok","model":"\u00c4 a\/b","message":"line\nnext\ttab\u001f\"q\"\\ \b\f\r"})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->model, "\xC3\x84 a/b");
  EXPECT_EQ(r->message, "line\nnext\ttab\x1f\"q\"\\ \b\f\r");
  const std::string out = serialize_warranty_lookup(*r);
  EXPECT_NE(out.find(R"("model":"Ä a/b")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("message":"line\nnext\ttab\u001f\"q\"\\ \b\f\r")"), std::string::npos)
      << out;
}

TEST(WarrantyRecord, WriterEscapesEveryControlCharacterAndNothingElse) {
  std::string all;
  for (int c = 0; c < 0x80; ++c) all += static_cast<char>(c);
  all += "\xE4\xB8\xAD";  // 中
  const std::string out = serialize_warranty_lookup(with_status(all));
  const std::string expected_text =
      R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
      R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c)"
      R"(\u001d\u001e\u001f !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\])"
      R"(^_`abcdefghijklmnopqrstuvwxyz{|}~)"
      "\x7F\xE4\xB8\xAD\"";
  // Offset 10 skips the ten characters of {"status": so the comparison starts at the value's
  // opening quote.
  EXPECT_EQ(out.substr(10, expected_text.size()), expected_text) << out;
  auto back = deserialize_warranty_lookup(out);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->status, all);
}

// Round-trips three records: finished, one with the largest count, a zero count, an empty serial
// and an absent model, and a default record. Each must come back equal, and the largest count must
// be written as plain digits.
TEST(WarrantyRecord, WriteThenReadKeepsTheRecord) {
  WarrantyLookup big = finished();
  big.check_count = 18446744073709551615ull;
  big.unique_clients = 0;
  big.serial = "";
  big.model.reset();
  for (const auto& r : {finished(), big, WarrantyLookup{}}) {
    auto back = deserialize_warranty_lookup(serialize_warranty_lookup(r));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, r);
  }
  EXPECT_NE(serialize_warranty_lookup(big).find(R"("checkCount":18446744073709551615,)"
                                                R"("uniqueClients":0,)"),
            std::string::npos);
}

}  // namespace
}  // namespace tessaly
