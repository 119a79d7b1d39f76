/*
 * Runs one connection per serve() call: it turns Nagle off, wraps the socket in a TLS session when
 * the peer has a context, and reads the head one byte at a time so no body byte is taken. It then
 * records the head and hands a Stream to the writer. Stream::send pushes bytes in pieces of at
 * most 1 MiB (1 << 20), checking the listener's stop flag and the connection's deadline before
 * each piece.
 */
#include "raw_peer.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace tessaly::testing {

bool RawPeer::Stream::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (peer_.listener_.stopping() || std::chrono::steady_clock::now() >= until_) return false;
    const int most = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    const long n = ssl_ ? SSL_write(ssl_, bytes.data(), most)
                        : ::send(fd_, bytes.data(), static_cast<size_t>(most), MSG_NOSIGNAL);
    // A partial write trims the view and loops; zero or less, from a closed client or a TLS error,
    // ends the stream.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

RawPeer::RawPeer(const CertFiles* files, Writer writer, std::chrono::seconds lifetime)
    : writer_(std::move(writer)),
      lifetime_(lifetime),
      tls_(server_tls(files)),
      listener_([this](int fd) { serve(fd); }) {
  // OpenSSL writes with write(): a client that has gone must fail the write, not end the
  // test process.
  std::signal(SIGPIPE, SIG_IGN);
}

RawPeer::~RawPeer() = default;

std::string RawPeer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<std::string> RawPeer::heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

void RawPeer::serve(int fd) {
  // Small writes of the head go out at once rather than after the client's delayed ACK.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_.get());
    if (ssl) SSL_set_fd(ssl, fd);
  }
  Stream stream(*this, fd, ssl);
  stream.until_ = std::chrono::steady_clock::now() + lifetime_;
  if (!tls_ || (ssl && SSL_accept(ssl) == 1)) {
    char c;
    // The 65536-byte cap ends the loop for a client that keeps sending without an empty line; such
    // a head is neither recorded nor answered.
    while (stream.head_.size() < 65536 && !stream.head_.ends_with("\r\n\r\n")) {
      const long n = ssl ? SSL_read(ssl, &c, 1) : ::recv(fd, &c, 1, 0);
      if (n != 1) break;
      stream.head_ += c;
    }
    if (stream.head_.ends_with("\r\n\r\n")) {
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(stream.head_);
      }
      writer_(stream);
    }
  }
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
}

}  // namespace tessaly::testing
