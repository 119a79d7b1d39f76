// The warranty service's stand-in keeps to the contract the look-up relies on.
#include <gtest/gtest.h>

#include "lib/warranty_record.hpp"
#include "warranty_service_double.hpp"

namespace tessaly::testing {
namespace {

// The double answers 400 to each body that is empty, is an array, lacks clientId, serial or poll,
// has a clientId as short as "short", has an empty serial, or has a poll given as a string instead
// of a boolean.
TEST(WarrantyServiceDouble, RefusesRequestsOutsideTheContract) {
  WarrantyServiceDouble service;
  const std::string id(16, 'c');
  const std::string cases[] = {
      "",
      "[]",
      "{\"poll\":false,\"serial\":\"ABCDEFGH1234\"}",
      "{\"clientId\":\"short\",\"poll\":false,\"serial\":\"ABCDEFGH1234\"}",
      "{\"clientId\":\"" + id + "\",\"poll\":false}",
      "{\"clientId\":\"" + id + "\",\"poll\":false,\"serial\":\"\"}",
      "{\"clientId\":\"" + id + "\",\"serial\":\"ABCDEFGH1234\"}",
      "{\"clientId\":\"" + id + "\",\"poll\":\"true\",\"serial\":\"ABCDEFGH1234\"}",
  };
  for (const auto& body : cases) EXPECT_EQ(service.answer(body).first, 400) << body;
}

// With pending_lookups 1, a serial's first request answers pending and its next answers found. The
// clock gives t1, t2, t3 across the three requests, so lastCheckedAt t3 shows the S2 request drew
// a tick too. check_count counts requests for the serial, and unique_clients counts distinct
// client ids.
TEST(WarrantyServiceDouble, PendingThenFinishedPerSerial) {
  WarrantyServiceDouble::Options options;
  options.pending_lookups = 1;
  int tick = 0;
  options.clock = [&] { return "t" + std::to_string(++tick); };
  WarrantyServiceDouble service(options);
  auto ask = [&](const std::string& serial, const std::string& client) {
    auto [status, body] = service.answer(R"({"clientId":")" + client +
                                         R"(","poll":false,"serial":")" + serial + R"("})");
    EXPECT_EQ(status, 200);
    auto record = deserialize_warranty_lookup(body);
    EXPECT_TRUE(record) << body;
    return record.value_or(WarrantyLookup{});
  };
  const std::string a(16, 'a'), b(16, 'b');
  EXPECT_EQ(ask("S1", a).status, "pending");
  EXPECT_EQ(ask("S2", a).status, "pending");  // each serial has its own history
  const auto second = ask("S1", b);
  EXPECT_EQ(second.status, "found");
  EXPECT_EQ(second.first_seen_at, "t1");
  EXPECT_EQ(second.last_checked_at, "t3");
  EXPECT_EQ(second.check_count, 2u);
  EXPECT_EQ(second.unique_clients, 2u);
  const auto third = ask("S1", a);
  EXPECT_EQ(third.check_count, 3u);
  EXPECT_EQ(third.unique_clients, 2u);
  EXPECT_EQ(third.source, "cache");
}

}  // namespace
}  // namespace tessaly::testing
