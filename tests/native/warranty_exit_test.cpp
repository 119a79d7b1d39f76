// A process that calls exit() while look-ups run ends with its own status.
//
// This program links no test server: cpp-httplib sets OpenSSL up when it is loaded, which
// would decide OpenSSL's exit handling for the whole process before the look-up could.
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "lib/warranty_lookup.hpp"
#include "silent_listener.hpp"

// Under LeakSanitizer, a thread that is just starting when its process exits leaves behind
// the sanitizer's own record of its stack, which pthread_getattr_np allocated for it; that
// is none of the program's memory.
extern "C" const char* __lsan_default_suppressions() { return "leak:pthread_getattr_np\n"; }

namespace tessaly {
namespace {

// How the program that links the client sets things up before its first look-up.
enum class FirstUse {
  client,     // the client is the first to set OpenSSL up
  own_curl,   // the program uses libcurl too and set it (and so OpenSSL) up first
};

// Children that each start ten look-ups, trusting the built-in roots as the program does,
// and call exit(7) after `delay`: right away, while the first exchanges set up TLS, and
// once all of them wait inside their handshakes. Each must end with 7, not by a signal.
// Returns the longest time a child took from calling exit() to its end.
std::chrono::microseconds exit_while_lookups_run(FirstUse first) {
  testing::SilentListener listener;
  const WarrantyEndpoint endpoint{listener.url("/api/v1/warranty"),
                                  default_warranty_endpoint().ca_bundle_pem, 12000};
  std::chrono::microseconds longest{0};
  for (const int delay_ms : {0, 1, 5, 20, 60}) {
    struct Child {
      pid_t pid;
      int exiting;  // read end: the child writes the time it calls exit()
    };
    std::vector<Child> children;
    for (int child = 0; child < 10; ++child) {
      int pipe_fds[2];
      EXPECT_EQ(::pipe(pipe_fds), 0);
      const pid_t pid = ::fork();
      EXPECT_GE(pid, 0);
      if (pid == 0) {
        if (first == FirstUse::own_curl) curl_global_init(CURL_GLOBAL_DEFAULT);
        for (int i = 0; i < 10; ++i) {
          lookup_warranty({"ABCDEFGH1234", "0f5c2a9e-7d41-4b8e-9a1c-3e6f8b2d4c70", false},
                          endpoint, [](std::expected<WarrantyLookup, std::string>) {});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        const auto at = std::chrono::steady_clock::now().time_since_epoch().count();
        (void)!::write(pipe_fds[1], &at, sizeof at);
        std::exit(7);
      }
      ::close(pipe_fds[1]);
      children.push_back({pid, pipe_fds[0]});
    }
    for (const Child& child : children) {
      int status = 0;
      EXPECT_EQ(::waitpid(child.pid, &status, 0), child.pid);
      const auto ended = std::chrono::steady_clock::now();
      std::chrono::steady_clock::rep at = 0;
      if (::read(child.exiting, &at, sizeof at) == sizeof at) {
        const std::chrono::steady_clock::time_point exiting{std::chrono::steady_clock::duration(at)};
        longest = std::max(longest,
                           std::chrono::duration_cast<std::chrono::microseconds>(ended - exiting));
      }
      ::close(child.exiting);
      if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "exit after " << delay_ms << " ms: ended by signal " << WTERMSIG(status)
                      << " (" << strsignal(WTERMSIG(status)) << ")";
      } else {
        EXPECT_EQ(WEXITSTATUS(status), 7) << "exit after " << delay_ms << " ms";
      }
    }
  }
  return longest;
}

TEST(WarrantyExit, ExitWhileLookupsRunEndsWithItsOwnStatus) {
  const auto longest = exit_while_lookups_run(FirstUse::client);
  RecordProperty("longest_exit_us", std::to_string(longest.count()));
}

// OpenSSL, set up by the program's own curl_global_init, has its exit handler in place
// before the client's first look-up.
TEST(WarrantyExit, ExitWhileLookupsRunAfterTheProgramSetLibcurlUp) {
  const auto longest = exit_while_lookups_run(FirstUse::own_curl);
  RecordProperty("longest_exit_us", std::to_string(longest.count()));
}

// An answer that ends the process, while other look-ups still run, does not wait for
// itself: the child ends with its status at once.
TEST(WarrantyExit, ExitFromAnAnswer) {
  testing::SilentListener listener;
  const std::string silent = listener.url("/api/v1/warranty");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string pem = default_warranty_endpoint().ca_bundle_pem;
    for (int i = 0; i < 10; ++i) {
      lookup_warranty({"ABCDEFGH1234", "0f5c2a9e-7d41-4b8e-9a1c-3e6f8b2d4c70", false},
                      {silent, pem, 12000}, [](std::expected<WarrantyLookup, std::string>) {});
    }
    // Port 1 refuses the connection at once, so this one answers first.
    lookup_warranty({"ABCDEFGH1234", "0f5c2a9e-7d41-4b8e-9a1c-3e6f8b2d4c70", false},
                    {"https://127.0.0.1:1/api/v1/warranty", pem, 12000},
                    [](std::expected<WarrantyLookup, std::string>) { std::exit(7); });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::_Exit(3);
  }
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace tessaly
