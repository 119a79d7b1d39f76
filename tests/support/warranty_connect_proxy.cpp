#include "warranty_connect_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>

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

// The proxy's side of its client's connection: plain text, or TLS over it.
class ClientSide {
 public:
  ClientSide(int fd, SSL_CTX* tls) : fd_(fd), ssl_(tls ? SSL_new(tls) : nullptr, SSL_free) {
    if (ssl_) SSL_set_fd(ssl_.get(), fd);
  }
  bool open() { return !ssl_ || SSL_accept(ssl_.get()) == 1; }
  int fd() const { return fd_; }
  // Bytes the TLS layer holds already, which poll() cannot see.
  bool pending() const { return ssl_ && SSL_pending(ssl_.get()) > 0; }
  long read(char* data, std::size_t size) {
    return ssl_ ? SSL_read(ssl_.get(), data, static_cast<int>(size)) : ::recv(fd_, data, size, 0);
  }
  bool write(const char* data, std::size_t size) {
    if (!ssl_) return send_all(fd_, data, size);
    // Without partial-write mode, SSL_write reports success only once the whole buffer is written,
    // so one call suffices; a zero size skips it.
    return size == 0 || SSL_write(ssl_.get(), data, static_cast<int>(size)) > 0;
  }

 private:
  int fd_;
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl_;
};

// Copies bytes both ways until either side closes.
void pump(ClientSide& client, int upstream) {
  char buffer[16384];
  pollfd fds[2] = {{client.fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
  for (;;) {
    // Decrypted bytes already buffered in OpenSSL would not wake poll(), so the client is read at
    // once and upstream waits for the next round.
    if (client.pending()) {
      fds[0].revents = POLLIN;
      fds[1].revents = 0;
    } else if (::poll(fds, 2, 30000) <= 0) {
      return;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const long n = client.read(buffer, sizeof buffer);
      if (n <= 0 || !send_all(upstream, buffer, static_cast<size_t>(n))) return;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
      if (n <= 0 || !client.write(buffer, static_cast<size_t>(n))) return;
    }
  }
}

}  // namespace

ConnectProxy::ConnectProxy(const CertFiles* tls)
    : tls_(server_tls(tls)), listener_([this](int fd) { serve(fd); }) {
  // OpenSSL writes with write(): a client that has gone must fail the write, not end the
  // test process.
  if (tls_) std::signal(SIGPIPE, SIG_IGN);
}

ConnectProxy::~ConnectProxy() = default;

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ConnectProxy::serve(int fd) {
  ClientSide client(fd, tls_.get());
  if (!client.open()) return;
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
    if (client.read(&c, 1) != 1) return;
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
    // Recorded before connecting, so refused targets are listed too; when the head holds no CRLF,
    // line_end is npos and substr keeps the whole head.
    targets_.push_back(head.substr(0, line_end));
  }
  const int upstream = port > 0 ? connect_loopback(port) : -1;
  if (upstream < 0) {
    const char refusal[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    client.write(refusal, sizeof refusal - 1);
    return;
  }
  // Tracked so that destroying the listener shuts this socket down and wakes a pump blocked in
  // poll.
  listener_.track(upstream);
  ++tunnels_;
  const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
  if (client.write(established, sizeof established - 1)) pump(client, upstream);
  listener_.close_tracked(upstream);
}

}  // namespace tessaly::testing
