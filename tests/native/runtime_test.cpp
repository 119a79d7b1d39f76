#include "shell/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "thread_room.hpp"

namespace tessaly::shell {
namespace {

TEST(Runtime, BlockingWorkHandsItsResultBack) {
  Runtime runtime(2);
  std::promise<std::optional<int>> ok, failed;
  runtime.spawn_blocking<int>([] { return 7; }, [&](std::optional<int> r) { ok.set_value(r); });
  runtime.spawn_blocking<int>([]() -> int { throw std::runtime_error("x"); },
                              [&](std::optional<int> r) { failed.set_value(r); });
  auto ok_result = ok.get_future();
  auto failed_result = failed.get_future();
  ASSERT_EQ(ok_result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(failed_result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(ok_result.get(), 7);
  EXPECT_EQ(failed_result.get(), std::nullopt);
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

// Threads that cannot be started end no process and lose no answer: a runtime runs with
// the threads it has, and one with none refuses tasks and answers blocking work at once,
// until a thread can start again. Every wait is bounded, so an answer lost fails the test
// in seconds.
TEST(Runtime, ThreadsThatCannotStartEndNoProcess) {
  if (!test::kThreadRoomCanBeTaken) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  // A child of its own: threads that ended earlier in this process leave their stacks
  // cached for new threads, which would then start without room of their own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr auto kLimit = std::chrono::seconds(10);
        auto arrives = [&](std::future<void> f) {
          return f.wait_for(kLimit) == std::future_status::ready;
        };
        Runtime started(1);
        if (!test::leave_no_room_for_threads()) std::_Exit(2);
        // The worker runs; the blocking thread its work needs cannot start.
        std::promise<std::optional<int>> refused;
        auto refusal = refused.get_future();
        started.spawn_blocking<int>([] { return 7; },
                                    [&](std::optional<int> r) { refused.set_value(r); });
        std::promise<void> ran;
        const bool spawned = started.spawn([&] { ran.set_value(); });
        if (refusal.wait_for(kLimit) != std::future_status::ready) std::_Exit(3);
        if (refusal.get() != std::nullopt || !spawned || !arrives(ran.get_future())) std::_Exit(4);
        // No thread at all: the task is refused, the blocking work answered on this thread.
        Runtime none(4);
        std::optional<std::optional<int>> answered;
        none.spawn_blocking<int>([] { return 7; }, [&](std::optional<int> r) { answered = r; });
        if (none.spawn([] {}) || !answered || answered->has_value()) std::_Exit(5);
        // With room again, the same runtime starts a worker for the next task.
        if (!test::give_room_back()) std::_Exit(2);
        std::promise<void> later;
        if (!none.spawn([&] { later.set_value(); }) || !arrives(later.get_future())) std::_Exit(6);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tessaly::shell
