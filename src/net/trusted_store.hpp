// trusted_store(): the certificate authorities of a PEM bundle as one OpenSSL store,
// parsed once per process and then shared by every exchange that trusts that bundle.
//
// A bundle is the program's own constant data, not state of an exchange, and the built-in
// roots take tens of milliseconds of CPU to parse: parsing them for every connection would
// make look-ups at once wait on each other's parses. So each distinct bundle is parsed once,
// in steps of a few milliseconds, and kept, unchanged, for the life of the process.
//
// - A bundle is known by the SHA-256 digest of its text, taken in steps too; the text itself
//   is never copied or kept, so look-ups that wait for one parse hold no copy of it.
// - The parse of one bundle holds up no look-up of another: the table of bundles is locked
//   only to find or add an entry, never while a bundle is parsed.
// - A look-up waits for the parse of its own bundle no longer than its own deadline, and the
//   time counts toward it. The look-up that holds the parse goes on with it step by step;
//   if its time runs out first, the next look-up of that bundle picks the parse up where it
//   stopped, so no part of a bundle is parsed twice.
// - Only a few steps run at once, whatever the number of bundles parsed: OpenSSL's decoders
//   serialise on locks of their own, so that with many at once one step would take seconds
//   and no deadline between steps would hold. A look-up waits for its turn within its
//   deadline too.
// - The steps end where one read of the whole text ends a block, so the store holds exactly
//   what that read would give (a block without its END line, say, is closed by the next END
//   line wherever the steps fall), and a bundle that read refuses is refused.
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
#include <cstddef>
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

// About how many bytes of whole PEM blocks one step of a parse reads.
inline constexpr std::size_t kTrustedStoreStepBytes = 16 * 1024;

// The store of `pem`, with the checks libcurl would set on its own: the trusted set is
// searched first, and a certificate of the bundle is an anchor whether or not it signed
// itself. A bundle is refused, as one read of its whole text refuses it (and so libcurl),
// when no certificate loads from it or one of its PEM blocks does not decode. `stopped` is
// asked between the steps and whenever a wait is woken; true ends the call as out of time.
TrustedStore trusted_store(const std::string& pem, std::chrono::steady_clock::time_point deadline,
                           const std::function<bool()>& stopped);

// Wakes every call that waits for a parse or its turn, so that each asks its `stopped` again
// at once: for a caller whose `stopped` has just turned true.
void wake_trusted_store_waits();

}  // namespace tessaly::net
