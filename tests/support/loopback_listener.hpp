// A TCP listener on 127.0.0.1 and a free port that serves each connection it accepts on a
// thread of its own. When it goes, it shuts down every connection still open, those its
// sessions opened themselves included, and joins every session, so no session outlives it.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly::testing {

class LoopbackListener {
 public:
  // Serves one accepted connection; the listener closes it once `serve` returns.
  using Serve = std::function<void(int fd)>;

  explicit LoopbackListener(Serve serve);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  bool stopping() const { return stopping_.load(); }
  // A descriptor a session opened, shut down with the accepted ones when the listener goes;
  // close_tracked() closes it.
  void track(int fd);
  void close_tracked(int fd);

 private:
  void accept_loop();

  Serve serve_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> sessions_;
  std::vector<int> open_fds_;
  std::thread acceptor_;
};

}  // namespace tessaly::testing
