// A process that calls exit() while look-ups run ends with its own status.
//
// This program links no test server: cpp-httplib sets OpenSSL up when it is loaded, which
// would decide OpenSSL's exit handling for the whole process before the look-up could.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/warranty_lookup.hpp"

// Under LeakSanitizer, a thread that is just starting when its process exits leaves behind
// the sanitizer's own record of its stack, which pthread_getattr_np allocated for it; that
// is none of the program's memory.
extern "C" const char* __lsan_default_suppressions() { return "leak:pthread_getattr_np\n"; }

namespace tessaly {
namespace {

// A loopback port that takes connections into its backlog and never answers them.
class SilentListener {
 public:
  SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        ::listen(fd_, 1024) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
      ADD_FAILURE() << "no loopback listener: " << std::strerror(errno);
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// Children that each start ten look-ups, trusting the built-in roots as the program does,
// and call exit(7) after `delay`: right away, while the first exchanges set up TLS, and
// once all of them wait inside their handshakes. Each must end with 7, not by a signal.
TEST(WarrantyExit, ExitWhileLookupsRunEndsWithItsOwnStatus) {
  SilentListener listener;
  const WarrantyEndpoint endpoint{
      "https://127.0.0.1:" + std::to_string(listener.port()) + "/api/v1/warranty",
      default_warranty_endpoint().ca_bundle_pem, 12000};
  for (const int delay_ms : {0, 1, 5, 20, 60}) {
    std::vector<pid_t> children;
    for (int child = 0; child < 10; ++child) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        for (int i = 0; i < 10; ++i) {
          lookup_warranty({"ABCDEFGH1234", "0f5c2a9e-7d41-4b8e-9a1c-3e6f8b2d4c70", false},
                          endpoint, [](std::expected<WarrantyLookup, std::string>) {});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        std::exit(7);
      }
      children.push_back(pid);
    }
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "exit after " << delay_ms << " ms: ended by signal " << WTERMSIG(status)
                      << " (" << strsignal(WTERMSIG(status)) << ")";
      } else {
        EXPECT_EQ(WEXITSTATUS(status), 7) << "exit after " << delay_ms << " ms";
      }
    }
  }
}

}  // namespace
}  // namespace tessaly
