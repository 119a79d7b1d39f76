#include "warranty_tls_server.hpp"

#include <chrono>
#include <stdexcept>

namespace tessaly::testing {

LoopbackServer::LoopbackServer(const CertFiles* files) : tls_(files != nullptr) {
  if (files) {
    server_ = std::make_unique<httplib::SSLServer>(files->cert.c_str(), files->key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) throw std::runtime_error("server set-up failed");
  // Headers and body go out in separate writes; without this, Nagle's algorithm and the
  // client's delayed acknowledgement add 40 ms to every answer.
  server_->set_tcp_nodelay(true);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing before the accept loop runs, so wait for it.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  release();
  server_->stop();
  thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::hold() {
  std::unique_lock lock(mutex_);
  // Bounded, so a test that forgets to release still ends.
  released_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
}

void LoopbackServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  released_cv_.notify_all();
}

}  // namespace tessaly::testing
