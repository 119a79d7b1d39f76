// A process that calls exit() while look-ups run ends with its own status.
//
// This program links no test server: cpp-httplib sets OpenSSL up when it is loaded, which
// would decide OpenSSL's exit handling for the whole process before the look-up could.
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "big_bundle.hpp"
#include "lib/warranty_lookup.hpp"
#include "net/http_client.hpp"
#include "sanitizers.hpp"
#include "silent_listener.hpp"

// Under LeakSanitizer, a thread that is just starting when its process exits leaves behind
// the sanitizer's own record of its stack, which pthread_getattr_np allocated for it; that
// is none of the program's memory.
extern "C" const char* __lsan_default_suppressions() { return "leak:pthread_getattr_np\n"; }

namespace tessaly {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
const std::string kClient = "0f5c2a9e-7d41-4b8e-9a1c-3e6f8b2d4c70";

// Stopped exchanges leave within milliseconds; the exit handler would give them a second.
// Every exit here must end well before that.
const auto kQuickExit = milliseconds(500) * test::kSanitizerSlowdown;

// The clock, as a child writes it to the test before it calls exit().
void write_now(int fd) {
  const auto at = Clock::now().time_since_epoch().count();
  (void)!::write(fd, &at, sizeof at);
}
std::optional<Clock::time_point> read_time(int fd) {
  Clock::rep at = 0;
  if (::read(fd, &at, sizeof at) != sizeof at) return {};
  return Clock::time_point(Clock::duration(at));
}

struct Ended {
  std::optional<int> status;  // nothing when it had to be killed
  Clock::time_point at;
};

// Waits for the children `pids`, for all of them no longer than `bound`: how and when each
// ended, seen as it ends, whichever ends first.
std::map<pid_t, Ended> reap(const std::vector<pid_t>& pids, std::chrono::seconds bound) {
  const auto until = Clock::now() + bound;
  std::map<pid_t, Ended> ended;
  while (ended.size() < pids.size()) {
    bool reaped = false;
    for (const pid_t pid : pids) {
      int status = 0;
      if (!ended.contains(pid) && ::waitpid(pid, &status, WNOHANG) == pid) {
        ended[pid] = {status, Clock::now()};
        reaped = true;
      }
    }
    if (reaped) continue;
    if (Clock::now() >= until) {
      for (const pid_t pid : pids) {
        if (ended.contains(pid)) continue;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ended[pid] = {std::nullopt, Clock::now()};
      }
      break;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return ended;
}

// "ended with 7", or how it ended otherwise.
std::string ending(const std::optional<int>& status) {
  if (!status) return "still running, killed";
  if (WIFSIGNALED(*status)) return std::string("ended by signal ") + strsignal(WTERMSIG(*status));
  return "ended with " + std::to_string(WEXITSTATUS(*status));
}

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
          lookup_warranty({"ABCDEFGH1234", kClient, false}, endpoint,
                          [](std::expected<WarrantyLookup, std::string>) {});
        }
        std::this_thread::sleep_for(milliseconds(delay_ms));
        write_now(pipe_fds[1]);
        std::exit(7);
      }
      ::close(pipe_fds[1]);
      children.push_back({pid, pipe_fds[0]});
    }
    std::vector<pid_t> pids;
    for (const Child& child : children) pids.push_back(child.pid);
    const auto ended = reap(pids, std::chrono::seconds(20));
    for (const Child& child : children) {
      const Ended& end = ended.at(child.pid);
      if (const auto exiting = read_time(child.exiting)) {
        longest = std::max(longest,
                           std::chrono::duration_cast<std::chrono::microseconds>(end.at - *exiting));
      }
      ::close(child.exiting);
      EXPECT_EQ(ending(end.status), "ended with 7") << "exit after " << delay_ms << " ms";
    }
  }
  return longest;
}

TEST(WarrantyExit, ExitWhileLookupsRunEndsWithItsOwnStatus) {
  const auto longest = exit_while_lookups_run(FirstUse::client);
  RecordProperty("longest_exit_us", std::to_string(longest.count()));
  EXPECT_LT(longest, kQuickExit);
}

// OpenSSL, set up by the program's own curl_global_init, has its exit handler in place
// before the client's first look-up.
TEST(WarrantyExit, ExitWhileLookupsRunAfterTheProgramSetLibcurlUp) {
  const auto longest = exit_while_lookups_run(FirstUse::own_curl);
  RecordProperty("longest_exit_us", std::to_string(longest.count()));
  EXPECT_LT(longest, kQuickExit);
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
      lookup_warranty({"ABCDEFGH1234", kClient, false}, {silent, pem, 12000},
                      [](std::expected<WarrantyLookup, std::string>) {});
    }
    // Port 1 refuses the connection at once, so this one answers first.
    lookup_warranty({"ABCDEFGH1234", kClient, false},
                    {"https://127.0.0.1:1/api/v1/warranty", pem, 12000},
                    [](std::expected<WarrantyLookup, std::string>) { std::exit(7); });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::_Exit(3);
  }
  const auto started = Clock::now();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const auto took = Clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_LT(took, std::chrono::seconds(5));
}

// A program whose own object, made before its first look-up, waits in its destructor for the
// answers of the look-ups it started: every look-up under way at exit() answers, within the
// exit, that there is no service (or, asked of the client itself, that the process exits),
// so the program ends with its own status at once. Through the look-up and the client
// itself, with the client or the program's own libcurl the first to set OpenSSL up.
TEST(WarrantyExit, EveryLookupUnderWayAnswersAtExit) {
  testing::SilentListener listener;
  const WarrantyEndpoint endpoint{listener.url("/api/v1/warranty"),
                                  default_warranty_endpoint().ca_bundle_pem, 12000};
  constexpr int kLookups = 10;
  struct Case {
    const char* why;
    bool through_lookup;
    FirstUse first;
  };
  for (const Case c : {Case{"look-ups, the client first", true, FirstUse::client},
                       Case{"look-ups, the program's libcurl first", true, FirstUse::own_curl},
                       Case{"exchanges, the client first", false, FirstUse::client},
                       Case{"exchanges, the program's libcurl first", false, FirstUse::own_curl}}) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.first == FirstUse::own_curl) curl_global_init(CURL_GLOBAL_DEFAULT);
      // Made before the first look-up, so destroyed after the client's exit handler.
      static struct Waiter {
        std::mutex mutex;
        std::condition_variable changed;
        int answers = 0;
        int wrong = 0;
        void answer(bool right) {
          std::lock_guard lock(mutex);
          ++answers;
          if (!right) ++wrong;
          changed.notify_all();
        }
        ~Waiter() {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return answers == kLookups; });
          if (wrong != 0) std::_Exit(8);
        }
      } waiter;
      for (int i = 0; i < kLookups; ++i) {
        if (c.through_lookup) {
          lookup_warranty({"ABCDEFGH1234", kClient, false}, endpoint,
                          [](std::expected<WarrantyLookup, std::string> o) {
                            waiter.answer(!o && o.error() == "保修查询服务暂未连接");
                          });
        } else {
          net::HttpsRequest request;
          request.url = endpoint.url;
          request.ca_bundle_pem = endpoint.ca_bundle_pem;
          request.timeout_ms = endpoint.timeout_ms;
          net::post(std::move(request), [](net::HttpsResult r) {
            waiter.answer(r.stage == net::HttpsResult::Stage::no_answer &&
                          r.diagnosis == "the process exits");
          });
        }
      }
      std::this_thread::sleep_for(milliseconds(50));  // in their handshakes
      write_now(pipe_fds[1]);
      std::exit(7);
    }
    ::close(pipe_fds[1]);
    const Ended ended = reap({pid}, std::chrono::seconds(10)).at(pid);
    const auto exiting = read_time(pipe_fds[0]);
    ::close(pipe_fds[0]);
    EXPECT_EQ(ending(ended.status), "ended with 7") << c.why << " (8: an answer was not the text)";
    ASSERT_TRUE(exiting) << c.why;
    EXPECT_LT(ended.at - *exiting, kQuickExit) << c.why;
  }
}

// An exit while a large new bundle is parsed, OpenSSL set up by the program's own libcurl
// (its exit handler frees OpenSSL's state right after the client's): the parse stops at its
// next step, and the process ends with its status at once.
TEST(WarrantyExit, ExitDuringANewBundlesParse) {
  testing::SilentListener listener;
  const std::string big = test::big_new_bundle("exit while parsed", 20 * 1024 * 1024);
  struct Child {
    int delay_ms;
    pid_t pid;
    int exiting;
  };
  std::vector<Child> children;
  for (const int delay_ms : {5, 20, 60, 150, 300, 500, 800, 1200}) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      curl_global_init(CURL_GLOBAL_DEFAULT);
      lookup_warranty({"ABCDEFGH1234", kClient, false},
                      {listener.url("/api/v1/warranty"), big, 30000},
                      [](std::expected<WarrantyLookup, std::string>) {});
      std::this_thread::sleep_for(milliseconds(delay_ms));
      write_now(pipe_fds[1]);
      std::exit(7);
    }
    ::close(pipe_fds[1]);
    children.push_back({delay_ms, pid, pipe_fds[0]});
  }
  std::vector<pid_t> pids;
  for (const Child& child : children) pids.push_back(child.pid);
  const auto ended = reap(pids, std::chrono::seconds(20));
  for (const Child& child : children) {
    const Ended& end = ended.at(child.pid);
    const auto exiting = read_time(child.exiting);
    ::close(child.exiting);
    EXPECT_EQ(ending(end.status), "ended with 7") << "exit after " << child.delay_ms << " ms";
    ASSERT_TRUE(exiting);
    EXPECT_LT(end.at - *exiting, kQuickExit) << "exit after " << child.delay_ms << " ms";
  }
}

// The child of a fork() made while look-ups run has none of their threads: at its exit()
// it waits for none of them.
TEST(WarrantyExit, AForkedChildWaitsForNoneOfItsParentsExchanges) {
  testing::SilentListener listener;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // Registered before the client's, so run right after it in the forked child, which then
    // ends there: LeakSanitizer's check, which would come next, sees the memory of the
    // parent's exchanges, which no thread of the child holds, as leaked.
    static const pid_t self = ::getpid();
    std::atexit([] {
      if (::getpid() != self) std::_Exit(7);
    });
    for (int i = 0; i < 10; ++i) {
      lookup_warranty({"ABCDEFGH1234", kClient, false},
                      {listener.url("/api/v1/warranty"), default_warranty_endpoint().ca_bundle_pem,
                       12000},
                      [](std::expected<WarrantyLookup, std::string>) {});
    }
    std::this_thread::sleep_for(milliseconds(200));  // in their handshakes
    const auto asked = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) std::exit(7);
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto took = Clock::now() - asked;
    (void)!::write(pipe_fds[1], &took, sizeof took);
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
  }
  ::close(pipe_fds[1]);
  EXPECT_EQ(ending(reap({parent}, std::chrono::seconds(10)).at(parent).status), "ended with 7");
  Clock::duration took{};
  ASSERT_EQ(::read(pipe_fds[0], &took, sizeof took), static_cast<ssize_t>(sizeof took));
  ::close(pipe_fds[0]);
  EXPECT_LT(took, kQuickExit) << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
}

// An exchange that gets almost no processor while the process exits (a machine busier than
// it can serve) and then gets it back: the exit handler waits past its second until the
// exchange has left OpenSSL, whose own exit handler (the program's libcurl set it up) frees
// its state after, and the process ends with its status, not by a signal.
TEST(WarrantyExit, AnExchangeStarvedOfTheProcessorIsWaitedFor) {
  const std::string big = test::big_new_bundle("starved at exit", 20 * 1024 * 1024);
  std::vector<pid_t> pids;
  for (int child = 0; child < 4; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(child, &one);
      sched_setaffinity(0, sizeof one, &one);  // inherited by the threads started from here
      // Made before libcurl sets OpenSSL up, so destroyed after OpenSSL's exit handler: it
      // gives the processor back to the exchange, and the exchange a while to use it.
      static struct Finale {
        std::atomic<bool> busy{true};
        ~Finale() {
          busy = false;
          std::this_thread::sleep_for(milliseconds(300));
        }
      } finale;
      curl_global_init(CURL_GLOBAL_DEFAULT);
      net::HttpsRequest request;
      request.url = "https://127.0.0.1:1/api/v1/warranty";
      request.ca_bundle_pem = big;
      request.timeout_ms = 30000;
      net::post(std::move(request), [](net::HttpsResult) {});
      std::this_thread::sleep_for(milliseconds(100));  // the parse under way
      // The exchange's thread (every thread but this one) runs only when nothing else would,
      // and another keeps the processor busy until the finale.
      const sched_param idle{};
      for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = std::stoi(task.path().filename());
        if (tid != ::gettid()) sched_setscheduler(tid, SCHED_IDLE, &idle);
      }
      std::thread([] {
        while (finale.busy) {
        }
      }).detach();
      std::this_thread::sleep_for(milliseconds(20));
      std::exit(7);
    }
    pids.push_back(pid);
  }
  for (const auto& [pid, end] : reap(pids, std::chrono::seconds(30))) {
    EXPECT_EQ(ending(end.status), "ended with 7");
  }
}

}  // namespace
}  // namespace tessaly
