// The look-up on a network whose name server swallows every query, as on a captive portal
// or behind a broken router: the look-up must still end within its time limit, and the
// resolver that libcurl has given up on must not hold up the look-ups after it.
//
// Each scene runs in a forked child with a mount namespace of its own, in which
// /etc/resolv.conf names two loopback addresses where sockets read queries and never
// answer, and /etc/hosts knows only localhost; the rest of the machine keeps its resolver.
// glibc then takes about 20 s to give up on a name. Needs root; skipped otherwise.
//
// The fork comes before any thread of this process starts (the test runs in a process of
// its own), so the child may start servers and exchange threads freely.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "lib/warranty_lookup.hpp"
#include "warranty_certs.hpp"
#include "warranty_service_double.hpp"
#include "warranty_tls_server.hpp"

namespace tessaly {
namespace {

using Clock = std::chrono::steady_clock;
using Outcome = std::expected<WarrantyLookup, std::string>;

constexpr int kSkip = 77;
const std::string kClient = "0f5c2a9e-7d41-4b8e-9a1c-3e6f8b2d4c70";

struct Scene {
  const char* name;
  const char* servers[2];  // the silent name servers, on loopback
  const char* https_proxy;  // empty: none
};

// Binds a socket of `type` on `address` port 53 that takes queries and never answers; the
// descriptor stays open until the child exits.
bool silent_name_server(const char* address, int type) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) return false;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(53);
  inet_pton(AF_INET, address, &sa.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
  return type != SOCK_STREAM || listen(fd, 16) == 0;
}

bool bind_file_over(const std::string& text, const char* target) {
  char path[] = "/tmp/tessaly-dns-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written && mount(path, target, nullptr, MS_BIND, nullptr) == 0;
}

struct Answer {
  Outcome outcome;
  Clock::time_point at;
};

std::future<Answer> start_lookup(const WarrantyEndpoint& endpoint) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  lookup_warranty({"ABCDEFGH1234", kClient, {}}, endpoint,
                  [promise](Outcome o) { promise->set_value({std::move(o), Clock::now()}); });
  return future;
}

// "<key> <ms> <text>": how long the look-up took and what it answered ("record" for one).
std::string report(const char* key, Clock::time_point asked, std::future<Answer>& answer) {
  std::string line = std::string(key) + " -1 no answer\n";
  if (answer.wait_for(std::chrono::seconds(40)) == std::future_status::ready) {
    const Answer a = answer.get();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(a.at - asked).count();
    line = std::string(key) + " " + std::to_string(ms) + " " +
           (a.outcome ? "record" : a.outcome.error()) + "\n";
  }
  return line;
}

// The child's whole life: the namespace, the silent servers, then the look-ups. Writes its
// report to `out`; exits with kSkip when this process may not make the namespace.
[[noreturn]] void run_scene(const Scene& scene, int out) {
  if (unshare(CLONE_NEWNS) != 0) _exit(kSkip);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kSkip);
  const std::string resolv =
      std::string("nameserver ") + scene.servers[0] + "\nnameserver " + scene.servers[1] + "\n";
  bool ready = bind_file_over(resolv, "/etc/resolv.conf") &&
               bind_file_over("127.0.0.1 localhost\n", "/etc/hosts");
  for (const char* address : scene.servers) {
    ready = ready && silent_name_server(address, SOCK_DGRAM) &&
            silent_name_server(address, SOCK_STREAM);
  }
  if (!ready) _exit(kSkip);
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY",
                           "no_proxy", "REQUEST_METHOD"}) {
    unsetenv(name);
  }
  if (*scene.https_proxy) {
    setenv("HTTPS_PROXY", scene.https_proxy, 1);
    setenv("NO_PROXY", "127.0.0.1", 1);  // the healthy service is reached directly
  }

  const auto& certs = testing::shared_test_certificates();
  testing::LoopbackServer server(&certs.server);
  testing::WarrantyServiceDouble service;
  service.install(server.http());
  const WarrantyEndpoint healthy{server.url("/api/v1/warranty"), certs.ca_pem, 12000};

  std::string lines;
  const auto start = Clock::now();
  auto stuck = start_lookup(default_warranty_endpoint());
  for (const auto& [key, at] : {std::pair{"early", 2000}, std::pair{"late", 13500}}) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(at));
    const auto asked = Clock::now();
    auto answer = start_lookup(healthy);
    lines += report(key, asked, answer);
  }
  lines += report("default", start, stuck);
  const bool sent = write(out, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
  _exit(sent ? 0 : 1);
}

struct Line {
  long ms = -1;
  std::string text;
};

// Reads the child's report until it closes its end, for at most `limit`.
std::string read_report(int fd, std::chrono::seconds limit) {
  std::string out;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            Clock::now())
                          .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::map<std::string, Line> parse_report(const std::string& text) {
  std::map<std::string, Line> lines;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    std::istringstream fields(row);
    std::string key;
    Line line;
    fields >> key >> line.ms;
    std::getline(fields >> std::ws, line.text);
    lines[key] = line;
  }
  return lines;
}

int threads_of_this_process() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

TEST(WarrantyLookupSilentNameServer, EndsInTimeAndHoldsUpNoLaterLookup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace and port 53";
  ASSERT_EQ(threads_of_this_process(), 1) << "must run in a process of its own";

  const Scene scenes[] = {
      {"the service's name", {"127.77.0.53", "127.77.0.54"}, ""},
      {"a proxy's name", {"127.77.0.55", "127.77.0.56"}, "http://proxy.tessaly.invalid:3128"},
  };
  struct Child {
    pid_t pid;
    int fd;
  };
  std::vector<Child> children;
  for (const auto& scene : scenes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      run_scene(scene, fds[1]);
    }
    close(fds[1]);
    children.push_back({pid, fds[0]});
  }

  bool skipped = false;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const std::string text = read_report(children[i].fd, std::chrono::seconds(90));
    close(children[i].fd);
    kill(children[i].pid, SIGKILL);  // gone already, unless it hangs
    int status = 0;
    waitpid(children[i].pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkip) {
      skipped = true;
      continue;
    }
    const char* why = scenes[i].name;
    auto lines = parse_report(text);
    EXPECT_EQ(lines["default"].text, "保修查询服务暂未连接") << why << "\n" << text;
    EXPECT_GE(lines["default"].ms, 11500) << why;
    EXPECT_LE(lines["default"].ms, 13000) << why;
    for (const char* key : {"early", "late"}) {
      EXPECT_EQ(lines[key].text, "record") << why << ", " << key << "\n" << text;
      EXPECT_LT(lines[key].ms, 2000) << why << ", " << key;
    }
  }
  if (skipped) GTEST_SKIP() << "this process may not make a mount namespace or bind port 53";
}

}  // namespace
}  // namespace tessaly
