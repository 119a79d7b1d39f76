/*
 * Checks the two pieces a page command handler builds on: a Responder, which delivers at most one
 * Answer to its callback, and the readers that pull typed arguments out of a call body and word
 * their failures. Each test builds its inputs locally and compares the answers or error texts
 * against fixed expectations.
 */
#include "shell/page_call.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tessaly::shell {
namespace {

// Three answers are expected from three responders. The first resolve wins and the later reject is
// dropped. A responder destroyed unanswered delivers a dropped answer. A moved-from responder
// counts as answered, so only the moved-to one delivers, here the error "boom".
TEST(Responder, AnswersOnceAndReportsADrop) {
  std::vector<Answer> seen;
  {
    Responder r([&](Answer a) { seen.push_back(a); });
    r.resolve("[]");
    r.reject("ignored");
  }
  {
    Responder dropped([&](Answer a) { seen.push_back(a); });
  }
  {
    Responder from([&](Answer a) { seen.push_back(a); });
    Responder to = std::move(from);
    EXPECT_TRUE(from.answered());
    to.reject("boom");
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, Answer::Kind::value);
  EXPECT_EQ(seen[0].payload, "[]");
  EXPECT_EQ(seen[1].kind, Answer::Kind::dropped);
  EXPECT_EQ(seen[2].kind, Answer::Kind::error);
  EXPECT_EQ(seen[2].payload, "boom");
}

TEST(ArgumentReaders, TextAndBoolean) {
  struct Case {
    CallBody body;
    bool text_ok;
    bool bool_ok;
    std::optional<bool> flag;
  };
  // A null serial fails the text reader, but a null poll counts as absent, giving an empty
  // optional. A body that is not an object, such as an array, lacks the key. A raw body fails both
  // readers.
  const Case cases[] = {
      {Json{{"serial", "abc"}, {"poll", true}}, true, true, true},
      {Json{{"serial", "abc"}}, true, true, std::nullopt},
      {Json{{"serial", nullptr}, {"poll", nullptr}}, false, true, std::nullopt},
      {Json{{"serial", 5}, {"poll", "true"}}, false, false, std::nullopt},
      {Json{{"poll", 1}}, false, false, std::nullopt},
      {Json::array(), false, true, std::nullopt},
      {RawBody{"{}"}, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto text = read_required_text("lookup_warranty", c.body, "serial");
    auto flag = read_optional_bool("lookup_warranty", c.body, "poll");
    EXPECT_EQ(text.has_value(), c.text_ok);
    EXPECT_EQ(flag.has_value(), c.bool_ok);
    if (flag) {
      EXPECT_EQ(*flag, c.flag);
    }
    if (!text) {
      EXPECT_NE(text.error().find("lookup_warranty"), std::string::npos) << text.error();
      EXPECT_NE(text.error().find("serial"), std::string::npos) << text.error();
    }
  }
  // Exact wording: a missing key, and a value of the wrong type naming the key, the command and
  // what was found.
  EXPECT_EQ(read_required_text("c", Json::object(), "k").error(),
            "command c missing required key k");
  EXPECT_EQ(read_required_text("c", Json{{"k", nullptr}}, "k").error(),
            "invalid args `k` for command `c`: invalid type: null, expected a string");
  EXPECT_EQ(read_optional_bool("c", Json{{"k", "true"}}, "k").error(),
            "invalid args `k` for command `c`: invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(command_not_found_text("Scan_controllers"), "command Scan_controllers not found");
}

}  // namespace
}  // namespace tessaly::shell
