// A peer on 127.0.0.1 and a free port that answers each connection with raw bytes of the
// test's choosing, over TLS or in plain text: what no HTTP library sends, such as floods
// of trailer lines, folded trailers or a proxy's endless refusal.
//
// For each connection it reads the request's head, up to its empty line (a body stays
// unread), and runs the test's writer on a thread of its own. The writer sends until it is
// done, the client goes, the connection's time runs out or the peer is destroyed, so every
// writer ends by itself. The data a writer sends is made as it goes: the peer holds no
// more than one piece of it.
//
// Thread-safety: the accessors may be read from any thread.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_listener.hpp"
#include "warranty_certs.hpp"

namespace tessaly::testing {

class RawPeer {
 public:
  class Stream {
   public:
    // The request's head, request line first, up to and with its empty line.
    const std::string& head() const { return head_; }
    // False once the client is gone, the time is up or the peer stops.
    bool send(std::string_view bytes);

   private:
    friend class RawPeer;
    Stream(RawPeer& peer, int fd, SSL* ssl) : peer_(peer), fd_(fd), ssl_(ssl) {}
    RawPeer& peer_;
    int fd_;
    SSL* ssl_;
    std::string head_;
    std::chrono::steady_clock::time_point until_;
  };
  using Writer = std::function<void(Stream&)>;

  // TLS with the given certificate; plain text when `files` is null. A connection is
  // closed `lifetime` after it was accepted, whatever its writer does.
  RawPeer(const CertFiles* files, Writer writer,
          std::chrono::seconds lifetime = std::chrono::seconds(40));
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  int port() const { return listener_.port(); }
  // "https://127.0.0.1:<port><path>" (or http://).
  std::string url(const std::string& path) const;
  // The heads of the requests read, in order.
  std::vector<std::string> heads() const;

 private:
  void serve(int fd);

  Writer writer_;
  std::chrono::seconds lifetime_;
  ServerTls tls_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  LoopbackListener listener_;  // last: its sessions stop before the members they use go
};

}  // namespace tessaly::testing
