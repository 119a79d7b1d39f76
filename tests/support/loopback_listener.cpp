/*
 * Binds a TCP socket to the loopback address with port 0, so the kernel picks a free port, reads
 * that port back, and starts an acceptor thread that spawns one session thread per accepted
 * connection. Accepted descriptors and those passed to track() share one mutex-guarded list. The
 * destructor sets stopping_, shuts the listening socket down so accept4 fails, joins the acceptor,
 * then shuts every listed descriptor and joins the sessions.
 */
#include "loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace tessaly::testing {

LoopbackListener::LoopbackListener(Serve serve) : serve_(std::move(serve)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, SOMAXCONN) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener_);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackListener::~LoopbackListener() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  // The acceptor is joined before sessions_ is swapped out, so no session can be added after the
  // swap.
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> sessions;
  {
    std::lock_guard lock(mutex_);
    // Shutdown rather than close wakes a session blocked on the socket; close_tracked still closes
    // it.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    sessions.swap(sessions_);
  }
  for (auto& t : sessions) t.join();
}

void LoopbackListener::track(int fd) {
  std::lock_guard lock(mutex_);
  open_fds_.push_back(fd);
}

void LoopbackListener::close_tracked(int fd) {
  std::lock_guard lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

void LoopbackListener::accept_loop() {
  while (!stopping_) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    open_fds_.push_back(fd);
    sessions_.emplace_back([this, fd] {
      serve_(fd);
      close_tracked(fd);
    });
  }
}

}  // namespace tessaly::testing
