#include "warranty_connect_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace tessaly::testing {
namespace {

bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways until either side closes.
void pump(int a, int b) {
  char buffer[16384];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, 30000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0 || !send_all(fds[1 - i].fd, buffer, static_cast<size_t>(n))) return;
    }
  }
}

}  // namespace

ConnectProxy::ConnectProxy() : listener_([this](int fd) { serve(fd); }) {}

ConnectProxy::~ConnectProxy() = default;

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ConnectProxy::serve(int client) {
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
    if (::recv(client, &c, 1, 0) != 1) return;
    head += c;
  }
  // "CONNECT 127.0.0.1:443 HTTP/1.1"
  const std::string prefix = "CONNECT 127.0.0.1:";
  const auto line_end = head.find("\r\n");
  int port = 0;
  if (head.rfind(prefix, 0) == 0) {
    const auto space = head.find(' ', prefix.size());
    if (space != std::string::npos && space < line_end) {
      port = std::atoi(head.substr(prefix.size(), space - prefix.size()).c_str());
    }
  }
  {
    std::lock_guard lock(mutex_);
    targets_.push_back(head.substr(0, line_end));
  }
  const int upstream = port > 0 ? connect_loopback(port) : -1;
  if (upstream < 0) {
    const char refusal[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    send_all(client, refusal, sizeof refusal - 1);
    return;
  }
  listener_.track(upstream);
  ++tunnels_;
  const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
  if (send_all(client, established, sizeof established - 1)) pump(client, upstream);
  listener_.close_tracked(upstream);
}

}  // namespace tessaly::testing
