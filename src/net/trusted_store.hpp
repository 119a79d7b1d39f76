// trusted_store(): the certificate authorities of a PEM bundle as one OpenSSL store,
// parsed once per process and then shared by every exchange that trusts that bundle.
//
// A bundle is the program's own constant data, not state of an exchange, and the built-in
// roots take tens of milliseconds of CPU to parse: parsing them for every connection would
// make look-ups at once wait on each other's parses. So each distinct bundle is parsed once,
// in steps of a few milliseconds, and kept, unchanged, for the life of the process.
//
// - The parse of one bundle holds up no look-up of another: the table of bundles is locked
//   only to find or add an entry, never while a bundle is parsed.
// - A look-up waits for the parse of its own bundle no longer than its own deadline, and the
//   time counts toward it. The look-up that holds the parse goes on with it step by step;
//   if its time runs out first, the next look-up of that bundle picks the parse up where it
//   stopped, so no part of a bundle is parsed twice.
// - Once shared, a store is only read. OpenSSL fills some caches of a certificate (its
//   extension flags among them) on first use, taking a lock for the writer only; they are
//   filled here, while the bundle is parsed and before any exchange sees the store.
// - Neither the stores nor the table are ever freed, so an exchange that still runs while
//   the process exits never meets freed ones.
//
// Thread-safety: trusted_store() may be called from any thread, any number of times at once.
#pragma once

#include <openssl/x509_vfy.h>

#include <chrono>
#include <functional>
#include <string>

namespace tessaly::net {

struct TrustedStore {
  enum class Status {
    ready,        // `store` holds the bundle's authorities
    out_of_time,  // the deadline passed, or the caller stopped, before the parse ended
    refused,      // the bundle trusts nothing: no certificate in it, or a damaged block
  };
  Status status = Status::out_of_time;
  X509_STORE* store = nullptr;  // when ready: shared, to be read only
  std::string diagnosis;        // when refused: why, naming the bundle
};

// The store of `pem`, with the checks libcurl would set on its own: the trusted set is
// searched first, and a certificate of the bundle is an anchor whether or not it signed
// itself. A bundle is refused, as libcurl refuses one, when no certificate loads from it or
// one of its PEM blocks does not decode. `stopped` is asked between the parse's steps; true
// ends the wait as out of time.
TrustedStore trusted_store(const std::string& pem, std::chrono::steady_clock::time_point deadline,
                           const std::function<bool()>& stopped);

}  // namespace tessaly::net
