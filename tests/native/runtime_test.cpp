#include "shell/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tessaly::shell {
namespace {

TEST(Runtime, BlockingWorkHandsItsResultBack) {
  Runtime runtime(2);
  std::promise<std::optional<int>> ok, failed;
  runtime.spawn_blocking<int>([] { return 7; }, [&](std::optional<int> r) { ok.set_value(r); });
  runtime.spawn_blocking<int>([]() -> int { throw std::runtime_error("x"); },
                              [&](std::optional<int> r) { failed.set_value(r); });
  EXPECT_EQ(ok.get_future().get(), 7);
  EXPECT_EQ(failed.get_future().get(), std::nullopt);
}

// Each blocking work waits for the other to have started: only works that run at the same
// time both see the other, even on a runtime of one worker. The waits are bounded, so works
// run one after the other make the test fail instead of hang.
TEST(Runtime, BlockingWorkOverlaps) {
  constexpr auto kLimit = std::chrono::seconds(10);
  std::mutex mutex;
  std::condition_variable arrived;
  int started = 0;
  std::promise<void> both_done;
  std::vector<bool> saw_other;  // guarded by `mutex`
  {
    Runtime runtime(1);
    for (int i = 0; i < 2; ++i) {
      runtime.spawn_blocking<bool>(
          [&] {
            std::unique_lock lock(mutex);
            ++started;
            arrived.notify_all();
            return arrived.wait_for(lock, kLimit, [&] { return started == 2; });
          },
          [&](std::optional<bool> seen) {
            std::lock_guard lock(mutex);
            saw_other.push_back(seen.value_or(false));
            if (saw_other.size() == 2) both_done.set_value();
          });
    }
    ASSERT_EQ(both_done.get_future().wait_for(3 * kLimit), std::future_status::ready);
  }
  EXPECT_EQ(saw_other, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace tessaly::shell
