// A device query that gives the answer a test sets, and counts how often it was asked.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "platform/platform.hpp"

namespace tessaly::test {

class FakeQuery final : public platform::DeviceQuery {
 public:
  FakeQuery() = default;
  explicit FakeQuery(std::expected<platform::QueryOutput, std::string> given)
      : answer(std::move(given)) {}
  std::expected<platform::QueryOutput, std::string> run() override {
    ++runs;
    return answer;
  }

  // By default the query's program ran and found nothing.
  std::expected<platform::QueryOutput, std::string> answer = platform::QueryOutput{};
  int runs = 0;
};

}  // namespace tessaly::test
