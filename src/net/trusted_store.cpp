#include "net/trusted_store.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace tessaly::net {
namespace {

using Clock = std::chrono::steady_clock;

// About how much of a bundle one step parses before the deadline and the stop are looked
// at again: a few milliseconds of CPU.
constexpr std::size_t kStepBytes = 16 * 1024;

// One distinct bundle and its parse.
struct Bundle {
  // Held by the look-up that parses on; the others wait for it with their deadlines.
  std::timed_mutex parsing;
  // Under `parsing`, until `ended`:
  X509_STORE* store = nullptr;
  std::size_t parsed = 0;  // bytes of the text read so far, whole PEM blocks only
  bool holds_certificate = false;
  // Set once, after `outcome`, when the parse has ended; `outcome` never changes after.
  std::atomic<bool> ended{false};
  TrustedStore outcome;

  void end(TrustedStore what) {
    if (what.status != TrustedStore::Status::ready) {
      X509_STORE_free(store);  // no exchange has seen it
      store = nullptr;
    }
    outcome = std::move(what);
    ended.store(true, std::memory_order_release);
  }
};

Bundle& bundle_of(const std::string& pem) {
  static auto* mutex = new std::mutex;
  static auto* bundles = new std::map<std::string, Bundle*, std::less<>>;
  {
    std::lock_guard lock(*mutex);
    if (const auto it = bundles->find(pem); it != bundles->end()) return *it->second;
  }
  // A bundle not seen before: its text, which may be large, is copied outside the lock.
  std::string key = pem;
  auto fresh = std::make_unique<Bundle>();
  std::lock_guard lock(*mutex);
  const auto [it, added] = bundles->try_emplace(std::move(key), fresh.get());
  if (added) fresh.release();
  return *it->second;
}

// Where the step that starts at `from` ends: at the start of the first "-----BEGIN " line
// past kStepBytes more, or at the text's end. PEM blocks begin at the start of a line, so
// every step holds whole blocks.
std::size_t step_end(std::string_view pem, std::size_t from) {
  if (pem.size() - from <= kStepBytes) return pem.size();
  const std::size_t begin = pem.find("\n-----BEGIN ", from + kStepBytes - 1);
  return begin == std::string_view::npos ? pem.size() : begin + 1;
}

// Parses the blocks of the next step into the bundle's store; false when one of them does
// not decode, or there is no memory to read them.
bool parse_step(Bundle& b, std::string_view pem) {
  const std::size_t end = step_end(pem, b.parsed);
  if (end - b.parsed > static_cast<std::size_t>(INT_MAX)) return false;  // no block is so long
  std::unique_ptr<BIO, decltype(&BIO_free)> in(
      BIO_new_mem_buf(pem.data() + b.parsed, static_cast<int>(end - b.parsed)), &BIO_free);
  STACK_OF(X509_INFO)* infos =
      in ? PEM_X509_INFO_read_bio(in.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!infos) {
    ERR_clear_error();  // nothing of it is left for the thread's next OpenSSL call
    return false;
  }
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    X509* cert = sk_X509_INFO_value(infos, i)->x509;
    if (!cert) continue;
    // Fills the certificate's lazily computed caches now, while only this thread sees it.
    X509_check_purpose(cert, -1, 0);
    if (X509_STORE_add_cert(b.store, cert) == 1) b.holds_certificate = true;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  ERR_clear_error();
  b.parsed = end;
  return true;
}

TrustedStore refused(std::string why) {
  return {TrustedStore::Status::refused, nullptr, std::move(why)};
}

}  // namespace

TrustedStore trusted_store(const std::string& pem, Clock::time_point deadline,
                           const std::function<bool()>& stopped) {
  Bundle& b = bundle_of(pem);
  if (b.ended.load(std::memory_order_acquire)) return b.outcome;
  std::unique_lock lock(b.parsing, std::defer_lock);
  if (!lock.try_lock_until(deadline)) return {};
  if (!b.store && !b.ended.load(std::memory_order_relaxed)) {
    b.store = X509_STORE_new();
    if (!b.store) return refused("no memory for the certificate bundle's store");
    X509_STORE_set_flags(b.store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  }
  while (!b.ended.load(std::memory_order_relaxed)) {
    if (stopped() || Clock::now() >= deadline) return {};
    if (!parse_step(b, pem)) {
      b.end(refused("the certificate bundle has a block that does not decode"));
    } else if (b.parsed == pem.size()) {
      b.end(b.holds_certificate
                ? TrustedStore{TrustedStore::Status::ready, b.store, {}}
                : refused("the certificate bundle holds no certificate"));
    }
  }
  return b.outcome;
}

}  // namespace tessaly::net
