#include "net/trusted_store.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace tessaly::net {
namespace {

using Clock = std::chrono::steady_clock;
using Digest = std::array<unsigned char, 32>;

// How much of a text one step of its digest takes in before the deadline and the stop are
// looked at again: well under a millisecond.
constexpr std::size_t kDigestStepBytes = 1024 * 1024;

// Steps of a parse that run at once, over all bundles. More at once would only wait on each
// other inside OpenSSL's decoders: with 200, one step took seconds.
constexpr int kParseSlots = 2;

// Waits on `cv`, under `lock`, until `ready()` holds, the deadline passes or the caller
// stops; true when ready and not stopped. The stop is asked under the lock, so a wake-up
// that follows it (wake_trusted_store_waits) is never missed.
template <class Ready>
bool wait_turn(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
               Clock::time_point deadline, const std::function<bool()>& stopped, Ready ready) {
  return cv.wait_until(lock, deadline, [&] { return stopped() || ready(); }) && !stopped();
}

// The turns at a parse step.
struct Slots {
  std::mutex mutex;
  std::condition_variable freed;
  int free = kParseSlots;
};
Slots& slots() {
  static auto* s = new Slots;  // never freed, as the stores
  return *s;
}

bool take_slot(Clock::time_point deadline, const std::function<bool()>& stopped) {
  Slots& s = slots();
  std::unique_lock lock(s.mutex);
  if (!wait_turn(lock, s.freed, deadline, stopped, [&] { return s.free > 0; })) return false;
  --s.free;
  return true;
}

void give_slot() {
  Slots& s = slots();
  {
    std::lock_guard lock(s.mutex);
    ++s.free;
  }
  s.freed.notify_one();
}

// One distinct bundle and its parse.
struct Bundle {
  std::mutex mutex;
  std::condition_variable changed;
  bool parsing = false;  // under `mutex`: a look-up holds the parse, between its steps too
  // Only the look-up that holds the parse touches these, until `ended`:
  X509_STORE* store = nullptr;
  std::size_t parsed = 0;  // bytes of the text read so far, whole PEM blocks only
  bool holds_certificate = false;
  // Set once, after `outcome`, when the parse has ended; `outcome` never changes after.
  std::atomic<bool> ended{false};
  TrustedStore outcome;
};

struct Table {
  std::mutex mutex;
  std::map<Digest, Bundle*> bundles;
};
Table& table() {
  static auto* t = new Table;  // never freed: exchanges may outlive exit handlers
  return *t;
}

Bundle& bundle_of(const Digest& digest) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  Bundle*& b = t.bundles[digest];
  if (!b) b = new Bundle;
  return *b;
}

TrustedStore refused(std::string why) {
  return {TrustedStore::Status::refused, nullptr, std::move(why)};
}

// The SHA-256 digest of `pem`, taken in steps: nothing when the deadline passes or the
// caller stops first, or no digest can be made.
std::optional<Digest> digest_of(std::string_view pem, Clock::time_point deadline,
                                const std::function<bool()>& stopped) {
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!sha256 || !ctx || EVP_DigestInit_ex(ctx.get(), sha256, nullptr) != 1) return {};
  for (std::size_t at = 0; at < pem.size(); at += kDigestStepBytes) {
    if (stopped() || Clock::now() >= deadline) return {};
    const std::string_view step = pem.substr(at, kDigestStepBytes);
    if (EVP_DigestUpdate(ctx.get(), step.data(), step.size()) != 1) return {};
  }
  Digest digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size()) return {};
  return digest;
}

// Where the step that starts at `from` ends: after the block that one read of the whole
// text, from `from` on, ends past kTrustedStoreStepBytes more, or at the text's end. The
// blocks are found by OpenSSL's own reader, so a step ends exactly where that read ends a
// block, however the text is laid out; the read then goes on from there as it would have.
// Nothing when the read fails before: the whole read fails there too.
std::optional<std::size_t> step_end(std::string_view pem, std::size_t from) {
  const std::string_view rest = pem.substr(from);
  std::unique_ptr<BIO, decltype(&BIO_free)> in(
      BIO_new_mem_buf(rest.data(), static_cast<int>(rest.size())), &BIO_free);
  if (!in) return {};
  std::size_t end = from;
  while (end - from < kTrustedStoreStepBytes) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    ERR_set_mark();
    const int read = PEM_read_bio(in.get(), &name, &header, &data, &length);
    const int reason = ERR_GET_REASON(ERR_peek_last_error());
    ERR_pop_to_mark();
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    // As the whole read: no further BEGIN line before the text's end ends it, any other
    // failure fails it.
    if (read != 1) return reason == PEM_R_NO_START_LINE ? std::optional(pem.size()) : std::nullopt;
    end = pem.size() - static_cast<std::size_t>(BIO_pending(in.get()));
  }
  return end;
}

// Parses the blocks of the next step into the bundle's store; false when one of them does
// not decode, or there is no memory to read them.
bool parse_step(Bundle& b, std::string_view pem) {
  const std::optional<std::size_t> end = step_end(pem, b.parsed);
  if (!end) {
    ERR_clear_error();
    return false;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> in(
      BIO_new_mem_buf(pem.data() + b.parsed, static_cast<int>(*end - b.parsed)), &BIO_free);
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
  b.parsed = *end;
  return true;
}

// Parses on, step by step, for the look-up that holds the parse: the parse's outcome, or
// nothing when the look-up's time ran out or it stopped first.
std::optional<TrustedStore> parse_on(Bundle& b, std::string_view pem, Clock::time_point deadline,
                                     const std::function<bool()>& stopped) {
  auto ends = [&](TrustedStore what) {
    if (what.status != TrustedStore::Status::ready) {
      X509_STORE_free(b.store);  // no exchange has seen it
      b.store = nullptr;
    }
    return std::optional(std::move(what));
  };
  if (!b.store) {
    b.store = X509_STORE_new();
    if (!b.store) return refused("no memory for the certificate bundle's store");
    X509_STORE_set_flags(b.store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  }
  for (;;) {
    if (stopped() || Clock::now() >= deadline || !take_slot(deadline, stopped)) return {};
    const bool decoded = parse_step(b, pem);
    give_slot();
    if (!decoded) return ends(refused("the certificate bundle has a block that does not decode"));
    if (b.parsed == pem.size()) {
      return ends(b.holds_certificate ? TrustedStore{TrustedStore::Status::ready, b.store, {}}
                                      : refused("the certificate bundle holds no certificate"));
    }
  }
}

}  // namespace

TrustedStore trusted_store(const std::string& pem, Clock::time_point deadline,
                           const std::function<bool()>& stopped) {
  // Every read of the text takes an int for its length.
  if (pem.size() > static_cast<std::size_t>(INT_MAX)) {
    return refused("the certificate bundle is larger than 2 GiB");
  }
  const std::optional<Digest> digest = digest_of(pem, deadline, stopped);
  if (!digest) return {};
  Bundle& b = bundle_of(*digest);
  if (b.ended.load(std::memory_order_acquire)) return b.outcome;
  {
    std::unique_lock lock(b.mutex);
    if (!wait_turn(lock, b.changed, deadline, stopped,
                   [&] { return !b.parsing || b.ended.load(std::memory_order_relaxed); })) {
      return {};
    }
    if (b.ended.load(std::memory_order_relaxed)) return b.outcome;
    b.parsing = true;
  }
  std::optional<TrustedStore> outcome = parse_on(b, pem, deadline, stopped);
  {
    std::lock_guard lock(b.mutex);
    b.parsing = false;
    if (outcome) {
      b.outcome = *outcome;
      b.ended.store(true, std::memory_order_release);
    }
  }
  // Once it has ended, all that wait take the outcome; else the first to wake picks the
  // parse up.
  b.changed.notify_all();
  return outcome ? *std::move(outcome) : TrustedStore{};
}

void wake_trusted_store_waits() {
  Slots& s = slots();
  { std::lock_guard lock(s.mutex); }
  s.freed.notify_all();
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (const auto& [digest, b] : t.bundles) {
    { std::lock_guard bundle_lock(b->mutex); }
    b->changed.notify_all();
  }
}

}  // namespace tessaly::net
