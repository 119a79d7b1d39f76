/*
 * Builds the test certificates by running the openssl command line through std::system in a fresh
 * mkdtemp folder. Each authority is a self-signed CA certificate. Each server key gets a signing
 * request that the chosen authority signs, with an extension file carrying the subject alternative
 * names and server-only usages. Any openssl failure throws. shared_test_certificates makes one set
 * per process, and server_tls loads a chain and key into a server SSL_CTX.
 */
#include "warranty_certs.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessaly::testing {
namespace {

void run(const std::string& command) {
  const std::string quiet = command + " >/dev/null 2>&1";
  // Output is discarded, so a failure shows only through the nonzero status; the message carries
  // the command instead.
  if (std::system(quiet.c_str()) != 0) throw std::runtime_error("openssl failed: " + command);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every key is P-256: quick to make, and every TLS library speaks it.
const char* const kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

void make_authority(const std::string& dir, const std::string& name, const std::string& cn) {
  run("openssl req -x509 " + std::string(kNewKey) + " -keyout " + dir + "/" + name + ".key -out " +
      dir + "/" + name + ".pem -days 2 -subj '/CN=" + cn +
      "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
}

CertFiles make_server(const std::string& dir, const std::string& ca, const std::string& name,
                      const std::string& san) {
  const std::string base = dir + "/" + name;
  write_file(base + ".ext",
             "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
             "extendedKeyUsage=serverAuth\nsubjectAltName=" +
                 san + "\n");
  run("openssl req " + std::string(kNewKey) + " -keyout " + base + ".key -out " + base +
      ".csr -subj '/CN=" + name + "'");
  // -CAcreateserial creates the authority's serial file on its first signing, so both the first
  // and later signings by one authority succeed.
  run("openssl x509 -req -in " + base + ".csr -CA " + dir + "/" + ca + ".pem -CAkey " + dir + "/" +
      ca + ".key -CAcreateserial -days 2 -out " + base + ".pem -extfile " + base + ".ext");
  return {base + ".pem", base + ".key"};
}

}  // namespace

ServerTls server_tls(const CertFiles* files) {
  // The deleter is part of the pointer's type, so even the empty result carries SSL_CTX_free;
  // unique_ptr calls it only for a non-null pointer.
  if (!files) return {nullptr, SSL_CTX_free};
  ServerTls tls(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!tls || SSL_CTX_use_certificate_chain_file(tls.get(), files->cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls.get(), files->key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("TLS set-up failed for " + files->cert);
  }
  return tls;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TestCertificates make_test_certificates(const std::string& parent) {
  std::string base = parent.empty() ? std::filesystem::temp_directory_path().string() : parent;
  std::string pattern = base + "/tessaly-certs-XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern then holds the folder's real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  TestCertificates set;
  set.dir = pattern;
  make_authority(set.dir, "ca", "Tessaly Test Authority");
  make_authority(set.dir, "stranger-ca", "Unknown Test Authority");
  set.server = make_server(set.dir, "ca", "server", "IP:127.0.0.1,DNS:localhost");
  set.other_host = make_server(set.dir, "ca", "other-host", "DNS:other.invalid");
  set.stranger_server =
      make_server(set.dir, "stranger-ca", "stranger-server", "IP:127.0.0.1,DNS:localhost");
  set.ca_path = set.dir + "/ca.pem";
  set.ca_pem = read_file(set.ca_path);
  set.stranger_ca_pem = read_file(set.dir + "/stranger-ca.pem");
  return set;
}

const TestCertificates& shared_test_certificates() {
  // A static initializer runs once even under concurrent first calls. The set is heap-allocated
  // and never freed, so references stay valid during static destruction, while the Cleanup static
  // removes the folder at exit.
  static const TestCertificates* set = [] {
    auto* made = new TestCertificates(make_test_certificates());
    // The folder goes with the process; the files are small and short-lived anyway.
    static struct Cleanup {
      std::string dir;
      ~Cleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
      }
    } cleanup{made->dir};
    return made;
  }();
  return *set;
}

}  // namespace tessaly::testing
