// A CONNECT proxy on 127.0.0.1 that counts the tunnels it opened, spoken to in plain
// text or, given a certificate, over TLS (an https proxy). It only tunnels to loopback
// addresses, so a test can never send traffic elsewhere through it.
//
// Thread-safety: tunnels() may be read from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_listener.hpp"
#include "warranty_certs.hpp"

namespace tessaly::testing {

class ConnectProxy {
 public:
  // Plain text; with `tls`, TLS that presents that certificate.
  explicit ConnectProxy(const CertFiles* tls = nullptr);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return listener_.port(); }
  std::string url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
  }
  int tunnels() const { return tunnels_.load(); }
  // The CONNECT targets asked for, in order.
  std::vector<std::string> targets() const;

 private:
  void serve(int client);

  ServerTls tls_;
  std::atomic<int> tunnels_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  LoopbackListener listener_;  // last: its sessions stop before the members they use go
};

}  // namespace tessaly::testing
