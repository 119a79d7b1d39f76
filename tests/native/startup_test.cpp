// Start-up through its seams: the three failures (exit code 101 with their reports), the
// context thread's stack, and a normal run that writes nothing to standard error.
#include "app/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <stdexcept>

#include "shell/gtk/backend.hpp"

namespace tessaly {
namespace {

using shell::App;
using shell::AppContext;
using shell::AssetTable;

// Seams that never open a window: the backend is `backend`, the context a plain one.
StartupSeams fake_seams(shell::Backend backend) {
  StartupSeams seams = default_startup_seams();
  seams.make_builder = [backend] { return shell::Builder(backend); };
  seams.opener = [](std::string_view) -> std::expected<void, std::string> { return {}; };
  seams.asset_table = [] { return AssetTable{}; };
  seams.build_context = [](const AssetTable&) {
    AppContext context;
    context.config.identifier = "test.context";
    return context;
  };
  return seams;
}

std::expected<void, std::string> quiet_backend(App&) { return {}; }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupTest, ContextBuilderFailureReportsBothLinesAndExits101) {
  auto seams = fake_seams(quiet_backend);
  seams.build_context = [](const AssetTable&) -> AppContext {
    throw std::runtime_error("invalid version: unexpected end of input");
  };
  EXPECT_EXIT(run(seams), ::testing::ExitedWithCode(101),
              "^fatal error in thread 'shell: creates generated context': invalid version: "
              "unexpected end of input\n"
              "the shell's generated application context failed during its creation\n$");
}

TEST_F(StartupTest, ThreadThatCannotBeCreatedIsFatal) {
  auto seams = fake_seams(quiet_backend);
  seams.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return EAGAIN;
  };
  EXPECT_EXIT(std::exit(start_routine([&] { run(seams); })), ::testing::ExitedWithCode(101),
              "^fatal error in thread 'main': unable to create thread with 8MiB stack: Resource "
              "temporarily unavailable \\(os error 11\\)\n$");
}

TEST_F(StartupTest, ShellFailureIsReportedForTheMainThread) {
  auto seams = fake_seams([](App&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no web view runtime"));
  });
  EXPECT_EXIT(std::exit(start_routine([&] { run(seams); })), ::testing::ExitedWithCode(101),
              "^fatal error in thread 'main': error while running the shell application: no web "
              "view runtime\n$");
}

// The context is built on a thread of its own whose stack was reserved at 8 MiB, then
// handed to the shell; the run writes nothing to standard error and ends with 0.
TEST_F(StartupTest, ContextBuiltOnAn8MiBThreadAndHandedToTheShell) {
  EXPECT_EXIT(
      {
        const pthread_t main_thread = pthread_self();
        auto seams = fake_seams([](App& app) -> std::expected<void, std::string> {
          if (app.context().config.identifier != "context built on 8 MiB") {
            return std::unexpected(app.context().config.identifier);
          }
          if (app.page_scripts().size() != 1) return std::unexpected(std::string("no plug-in"));
          return {};
        });
        seams.build_context = [main_thread](const AssetTable&) {
          AppContext context;
          pthread_attr_t attr;
          std::size_t stack = 0;
          pthread_getattr_np(pthread_self(), &attr);
          pthread_attr_getstacksize(&attr, &stack);
          pthread_attr_destroy(&attr);
          const bool own_thread = !pthread_equal(pthread_self(), main_thread);
          context.config.identifier = own_thread && stack == context_thread_stack_size
                                          ? "context built on 8 MiB"
                                          : "stack " + std::to_string(stack);
          return context;
        };
        run(seams);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(StartupTest, ContextThreadNameIsItsFixedText) {
  EXPECT_EQ(context_thread_name.size(), 32u);
  EXPECT_EQ(context_thread_stack_size, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace tessaly
