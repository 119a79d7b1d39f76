// A plain-HTTP CONNECT proxy on 127.0.0.1 that counts the tunnels it opened. It only
// tunnels to loopback addresses, so a test can never send traffic elsewhere through it.
//
// Thread-safety: tunnels() may be read from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaly::testing {

class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int tunnels() const { return tunnels_.load(); }
  // The CONNECT targets asked for, in order.
  std::vector<std::string> targets() const;

 private:
  void accept_loop();
  void serve(int client);

  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> tunnels_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> sessions_;
  std::vector<int> open_fds_;
  std::vector<std::string> targets_;
};

}  // namespace tessaly::testing
