// Certificates for the warranty tests, made fresh by the openssl command line in a
// temporary folder, so nothing that expires is kept in the tree. Valid for two days.
//
// Made: an authority and a server certificate it signed for 127.0.0.1 and localhost; one
// it signed for another host name; and a second, unrelated authority with a server
// certificate for 127.0.0.1.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace tessaly::testing {

struct CertFiles {
  std::string cert;  // PEM path
  std::string key;   // PEM path
};

struct TestCertificates {
  std::string dir;
  std::string ca_pem;           // the authority's certificate, as text
  std::string ca_path;          // and its file
  CertFiles server;             // 127.0.0.1 and localhost, signed by the authority
  CertFiles other_host;         // "other.invalid", signed by the authority
  std::string stranger_ca_pem;  // an authority nobody trusts
  CertFiles stranger_server;    // 127.0.0.1, signed by that stranger
};

// Makes the set in a new folder under `parent` (the system's temporary folder when empty).
// Throws std::runtime_error when openssl fails.
TestCertificates make_test_certificates(const std::string& parent = "");

// The set of this process, made on first use.
const TestCertificates& shared_test_certificates();

std::string read_file(const std::string& path);

// A TLS server context that presents `files`; null when `files` is null (plain text).
// Throws std::runtime_error when OpenSSL refuses them.
using ServerTls = std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)>;
ServerTls server_tls(const CertFiles* files);

}  // namespace tessaly::testing
