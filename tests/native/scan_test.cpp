/*
 * Tests how the scan turns USB device listings into controller records. A listing line is a name,
 * a tab and a device id of the form USB\VID_…&PID_…\serial. parse_pnp_line accepts a line only for
 * the expected vendor, one of five known products and a serial that survives normalization;
 * parse_pnp_output splits whole outputs into such lines. The file also checks the PID and vendor
 * helpers, the model names, the JSON form of records, and scan_controllers against a fake query
 * and against a sysfs fixture tree.
 */
#include "lib/scan.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "fake_device_query.hpp"
#include "platform/linux/sysfs_device_query.hpp"

namespace tessaly {
namespace {

// Shared by the model table test and the serialization test.
constexpr const char* kSeriesModel = "Xbox Series X|S 无线手柄（1914）";

// raw_serial is the serial segment as the id gives it; serial is its normalized form.
struct Expected {
  std::string name;
  std::uint16_t product_id;
  std::string serial;
  std::string raw_serial;
};

// Every accepted record must carry vendor 0x045E and platform "Windows", even when it comes from
// the sysfs tree, and its model must be the one the product id selects.
void expect_record(const DetectedController& got, const Expected& want, const std::string& what) {
  EXPECT_EQ(got.name, want.name) << what;
  EXPECT_EQ(got.model, controller_model(want.product_id)) << what;
  EXPECT_EQ(got.vendor_id, 0x045E) << what;
  EXPECT_EQ(got.product_id, want.product_id) << what;
  EXPECT_EQ(got.serial, want.serial) << what;
  EXPECT_EQ(got.raw_serial, want.raw_serial) << what;
  EXPECT_EQ(got.platform, "Windows") << what;
}

TEST(ParsePnpLine, Table) {
  struct Case {
    std::string line;
    std::optional<Expected> record;
  };
  const Expected series{"Xbox Wireless Controller", 0x0B12, "0123456789AB",
                        "303132333435363738394142"};
  // As the cases show: the bus and ids match case-insensitively, names are trimmed of Unicode
  // spaces and a trailing CR, an id with &MI_00 is rejected, segments after the serial are
  // ignored, and only the first four PID characters count. Lines without a serial, with a trailing
  // '&', on another bus, for another vendor or for an unknown product are rejected, and so is a
  // serial too short or a line without a tab.
  const Case cases[] = {
      {"Xbox Wireless Controller\tUSB\\VID_045E&PID_0B12\\303132333435363738394142", series},
      {"Xbox Wireless Controller\tusb\\vid_045e&pid_0b12\\303132333435363738394142", series},
      {"  Xbox Wireless Controller \u3000\t \tUSB\\VID_045E&PID_0B12\\303132333435363738394142\r",
       series},
      {"Xbox Wireless Controller\tUSB\\VID_045E&PID_0B12&MI_00\\7&1A2B3C4D&0&0000", std::nullopt},
      {"Elite\tUSB\\VID_045E&PID_0B00\\7&ABCDEFGHIJKLM",
       Expected{"Elite", 0x0B00, "ABCDEFGHIJKLM", "ABCDEFGHIJKLM"}},
      {"\tUSB\\VID_045E&PID_02D1\\ABCDEFGHIJKL\\extra\\segments",
       Expected{"", 0x02D1, "ABCDEFGHIJKL", "ABCDEFGHIJKL"}},
      {"Pad\tUSB\\VID_045E&PID_02DD\\ABCDEFGHIJKL",
       Expected{"Pad", 0x02DD, "ABCDEFGHIJKL", "ABCDEFGHIJKL"}},
      {"Pad\tUSB\\VID_045E&PID_02EA1\\ABCDEFGHIJKL",
       Expected{"Pad", 0x02EA, "ABCDEFGHIJKL", "ABCDEFGHIJKL"}},
      {"Pad\tUSB\\VID_045E&PID_+2EA\\ABCDEFGHIJKL",
       Expected{"Pad", 0x02EA, "ABCDEFGHIJKL", "ABCDEFGHIJKL"}},
      // vendor id anywhere in the ids segment; only the first PID_ piece counts
      {"Pad\tUSB\\XVID_045E&PID_0B12&PID_02EA\\ABCDEFGHIJKL",
       Expected{"Pad", 0x0B12, "ABCDEFGHIJKL", "ABCDEFGHIJKL"}},
      {"Pad\tUSB\\VID_045E&PID_2EA&PID_02EA\\ABCDEFGHIJKL", std::nullopt},
      {"Pad\tUSB\\VID_045E&PID_02EA", std::nullopt},
      {"Pad\tUSB\\VID_045E&PID_02EA\\", std::nullopt},
      {"Pad\tUSB\\VID_045E&PID_02EA\\ABCDEFGHIJKL&", std::nullopt},
      {"Pad\tHID\\VID_045E&PID_0B12\\303132333435363738394142", std::nullopt},
      {"Pad\t USB \\VID_045E&PID_0B12\\303132333435363738394142", std::nullopt},
      {"Pad\tUSB\\VID_045F&PID_0B12\\303132333435363738394142", std::nullopt},
      {"Pad\tUSB\\VID_045E\\303132333435363738394142", std::nullopt},
      {"Pad\tUSB\\VID_045E&PID_028E\\303132333435363738394142", std::nullopt},
      {"Pad\tUSB\\VID_045E&PID_2EA\\ABCDEFGHIJKL", std::nullopt},
      {"Pad\tUSB\\VID_045E&PID_02G0\\ABCDEFGHIJKL", std::nullopt},
      {"Pad\tUSB\\VID_045E&PID_-2EA\\ABCDEFGHIJKL", std::nullopt},
      {"Pad\tUSB\\VID_045E&PID_0B1\u00C4\\ABCDEFGHIJKL", std::nullopt},
      {"Pad\tUSB\\VID_045E&PID_0B12\\ABC", std::nullopt},
      {"Pad USB\\VID_045E&PID_0B12\\303132333435363738394142", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_pnp_line(c.line);
    // ASSERT, so a record is only compared when both sides have one.
    ASSERT_EQ(got.has_value(), c.record.has_value()) << "line: " << c.line;
    if (got) expect_record(*got, *c.record, c.line);
  }
}

// Exactly the first four bytes are read, so "02EA1" gives 0x02EA, unless the fifth byte continues
// a UTF-8 character that began inside the four. A single leading '+' is accepted; a second or
// inner '+', or a space, is not.
TEST(ParsePidHex, FourWholeCharacters) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> value;
  };
  const Case cases[] = {
      {"0B12", 0x0B12},
      {"0b12", 0x0B12},
      {"FFFF", 0xFFFF},
      {"+2EA", 0x02EA},
      {"02EA1", 0x02EA},
      {"02EAZZ", 0x02EA},
      {"2EA", std::nullopt},
      {"", std::nullopt},
      {"02G0", std::nullopt},
      {"++2E", std::nullopt},
      {"2+EA", std::nullopt},
      {" 2EA", std::nullopt},
      {"02E\u00C4", std::nullopt},
      {"02EA\u00C4", 0x02EA},
      {"02EA\x80", std::nullopt},  // the fifth byte continues a character
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pid_hex(c.text), c.value) << "text: " << c.text;
  // The value runs from "PID_" to the next '&'; "PID_" must begin a piece of its own, and an empty
  // value comes back as "" rather than none.
  EXPECT_EQ(find_pid_hex("VID_045E&PID_0B12&MI_00"), "0B12");
  EXPECT_EQ(find_pid_hex("VID_045E&XPID_0B12"), std::nullopt);
  EXPECT_EQ(find_pid_hex("PID_"), "");
  // The vendor test is a case-sensitive substring match anywhere.
  EXPECT_TRUE(contains_vendor_id("XXVID_045EXX"));
  EXPECT_FALSE(contains_vendor_id("vid_045e"));
}

TEST(ControllerModel, FiveKnownProducts) {
  EXPECT_EQ(controller_model(0x02D1), "Xbox One 无线手柄（1537）");
  EXPECT_EQ(controller_model(0x02DD), "Xbox One 无线手柄（1697）");
  EXPECT_EQ(controller_model(0x02EA), "Xbox 无线手柄（1708）");
  EXPECT_EQ(controller_model(0x0B00), "Xbox Elite 无线手柄 2 代");
  EXPECT_EQ(controller_model(0x0B12), kSeriesModel);
  // An unknown product gives an empty model.
  EXPECT_EQ(controller_model(0x028E), "");
}

TEST(ParsePnpOutput, LineShapes) {
  const std::string a = "A\tUSB\\VID_045E&PID_0B12\\303132333435363738394142";
  const std::string b = "B\tUSB\\VID_045E&PID_0B00\\ABCDEFGHIJKLM";
  struct Case {
    std::string output;
    std::vector<std::string> names;
  };
  // Blank lines and lines without a tab are skipped, duplicates and order are kept, and each
  // invalid UTF-8 byte becomes U+FFFD.
  const Case cases[] = {
      {"", {}},
      {"\n\n\r\n", {}},
      {a + "\n" + b + "\n", {"A", "B"}},
      {a + "\r\n" + b + "\r\n", {"A", "B"}},
      {a + "\r\n\r\n" + b, {"A", "B"}},  // no line end after the last line
      {a + "\r\r\n", {"A"}},             // the id is trimmed, so a second CR goes as well
      {b + "\n" + a + "\n" + a + "\n", {"B", "A", "A"}},
      {"\xFF\xFE" + a + "\n", {"\uFFFD\uFFFDA"}},
      {"no tab here\n" + a, {"A"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const auto& record : parse_pnp_output(c.output)) names.push_back(record.name);
    EXPECT_EQ(names, c.names) << "output: " << c.output;
  }
}

TEST(ParsePnpOutput, EachRecordTakesTheTimeOfItsLine) {
  const auto before = platform::now_millis();
  const auto records = parse_pnp_output("A\tUSB\\VID_045E&PID_0B12\\ABCDEFGHIJKL\n");
  const auto after = platform::now_millis();
  ASSERT_EQ(records.size(), 1u);
  // The time is taken while the line is parsed, so it lies between the two clock readings.
  EXPECT_GE(records[0].detected_at, before);
  EXPECT_LE(records[0].detected_at, after);
}

TEST(SerializeDetectedController, CompactKeysInOrder) {
  const DetectedController record{
      "Xbox \"Wireless\"\\\n",    kSeriesModel, 0x045E,       0x0B12, "0123456789AB",
      "303132333435363738394142", "Windows",    1765800000123};
  // Keys come in a fixed order, quotes, backslashes and newlines are escaped, and the ids are
  // written as decimal numbers: 0x045E is 1118 and 0x0B12 is 2834.
  const std::string json =
      "{\"name\":\"Xbox \\\"Wireless\\\"\\\\\\n\",\"model\":\"Xbox Series X|S "
      "无线手柄（1914）\",\"vendorId\":1118,\"productId\":2834,\"serial\":\"0123456789AB\","
      "\"rawSerial\":\"303132333435363738394142\",\"platform\":\"Windows\","
      "\"detectedAt\":1765800000123}";
  EXPECT_EQ(serialize_detected_controller(record), json);
  EXPECT_EQ(serialize_detected_controllers({}), "[]");
  EXPECT_EQ(serialize_detected_controllers({record, record}), "[" + json + "," + json + "]");
}

TEST(ScanControllers, QueryOutcomes) {
  const std::string line = "Pad\tUSB\\VID_045E&PID_0B12\\303132333435363738394142\r\n";
  struct Case {
    std::expected<platform::QueryOutput, std::string> answer;
    std::string error;  // empty: a list
    std::size_t records;
  };
  // A nonzero exit code, -1 included, gives one fixed error even when there is output. A query
  // that fails to run gives a fixed prefix followed by its own error text. Exit 0 with empty
  // output gives an empty list.
  const Case cases[] = {
      {platform::QueryOutput{0, ""}, "", 0},
      {platform::QueryOutput{0, line + line}, "", 2},
      {platform::QueryOutput{1, line}, "Windows 未能返回 USB 设备信息", 0},
      {platform::QueryOutput{-1, ""}, "Windows 未能返回 USB 设备信息", 0},
      {std::unexpected(std::string(platform::kProgramNotFound)),
       "无法读取 Windows USB 设备：program not found", 0},
      {std::unexpected(platform::os_error_text(EACCES)),
       "无法读取 Windows USB 设备：Permission denied (os error 13)", 0},
  };
  for (const auto& c : cases) {
    test::FakeQuery query(c.answer);
    const auto result = scan_controllers(query);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->size(), c.records);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(ScanControllers, FixtureTreeEndToEnd) {
  // A fixture directory laid out like the USB part of sysfs.
  platform::SysfsDeviceQuery query(TESSALY_SOURCE_DIR "/tests/fixtures/usb/mixed");
  const auto result = scan_controllers(query);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The records come in device order, 1-1 then 1-2.
  ASSERT_EQ(result->size(), 2u);
  expect_record((*result)[0],
                {"Xbox Wireless Controller", 0x0B12, "0123456789AB", "303132333435363738394142"},
                "1-1");
  expect_record(
      (*result)[1],
      {"Xbox Elite Wireless Controller Series 2", 0x0B00, "0A1B2C3D4E5F6", "0A1B2C3D4E5F6"}, "1-2");
}

}  // namespace
}  // namespace tessaly
