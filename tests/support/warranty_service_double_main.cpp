// warranty_service_double: the warranty service's stand-in as a program, for tests that
// start it beside the real executable or a browser. Serves HTTPS on 127.0.0.1 until it
// gets SIGTERM or SIGINT.
//
//   warranty_service_double [--port N] [--pending N] [--cert PEM --key PEM]
//
// Without --cert it makes a fresh authority and server certificate. Its first line on
// standard output says where it listens and whom to trust:
//   {"port":40123,"ca":"/tmp/tessaly-certs-Ab12Cd/ca.pem"}
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "warranty_certs.hpp"
#include "warranty_service_double.hpp"

int main(int argc, char** argv) {
  using namespace tessaly::testing;
  int port = 0;
  WarrantyServiceDouble::Options options;
  CertFiles files;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--port") {
      port = std::atoi(value);
    } else if (flag == "--pending") {
      options.pending_lookups = static_cast<unsigned>(std::atoi(value));
    } else if (flag == "--cert") {
      files.cert = value;
    } else if (flag == "--key") {
      files.key = value;
    } else {
      std::cerr << "unknown option " << flag << "\n";
      return 2;
    }
  }
  std::string ca_path;
  std::string made_dir;
  if (files.cert.empty()) {
    const TestCertificates certs = make_test_certificates();
    files = certs.server;
    ca_path = certs.ca_path;
    made_dir = certs.dir;
  }

  // Signals are taken by sigwait below, not by whichever server thread they hit.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::SSLServer server(files.cert.c_str(), files.key.c_str());
  if (!server.is_valid()) {
    std::cerr << "cannot load the certificate\n";
    return 1;
  }
  WarrantyServiceDouble service(options);
  service.install(server);
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "cannot bind\n";
    return 1;
  }
  std::thread serving([&] { server.listen_after_bind(); });
  std::cout << nlohmann::json{{"port", port}, {"ca", ca_path}}.dump() << std::endl;

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.stop();
  serving.join();
  if (!made_dir.empty()) std::filesystem::remove_all(made_dir);
  return 0;
}
