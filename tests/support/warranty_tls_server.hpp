// A real HTTPS (or plain HTTP) server on 127.0.0.1 and a free port, serving on its own
// threads for the lifetime of the object. Tests register handlers on http() before the
// first request.
//
// Handlers that must hang (an answer that never comes) wait on hold(), which returns once
// release() is called or the object goes, so the server can always stop.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "warranty_certs.hpp"

namespace tessaly::testing {

class LoopbackServer {
 public:
  // HTTPS with the given certificate; plain HTTP when `files` is null.
  explicit LoopbackServer(const CertFiles* files);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& http() { return *server_; }
  int port() const { return port_; }
  // "https://127.0.0.1:<port><path>" (or http://).
  std::string url(const std::string& path) const;

  // Blocks the calling handler until release().
  void hold();
  void release();

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
};

}  // namespace tessaly::testing
