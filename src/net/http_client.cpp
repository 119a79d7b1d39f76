#include "net/http_client.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "net/trusted_store.hpp"

namespace tessaly::net {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

bool starts_with_nocase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool is_success(long status) { return status >= 200 && status <= 299; }
// The redirects HTTP defines. Any other 3xx (300, 304, 305, 306, ...) names no new target
// for this request and is an answer like any other that is not a success.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The target a Location line names: up to the line's end, white space stripped at both
// ends.
std::string location_value(std::string_view location_line) {
  std::string_view value = location_line.substr(location_line.find(':') + 1);
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  constexpr std::string_view kSpace = " \t\v\f";
  const std::size_t first = value.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(value.substr(first, value.find_last_not_of(kSpace) - first + 1));
}

// `text` as a URL, relative to `base` when there is one, read as libcurl reads the target
// of a redirect. Null when it is none, or when its host cannot be put into the form a name
// server is asked for (an international name that does not convert).
Url parse_url(CURLU* base, const std::string& text) {
  Url url(base ? curl_url_dup(base) : curl_url());
  if (!url) return nullptr;
  const unsigned flags = base ? CURLU_URLENCODE | CURLU_ALLOW_SPACE : 0;
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return nullptr;
  char* host = nullptr;
  const CURLUcode converted = curl_url_get(url.get(), CURLUPART_HOST, &host, CURLU_PUNYCODE);
  curl_free(host);  // also handed back, allocated, when the conversion failed
  if (converted != CURLUE_OK) return nullptr;
  return url;
}

bool is_https(CURLU* url) {
  char* scheme = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const bool https = std::string_view(scheme) == "https";
  curl_free(scheme);
  return https;
}

HttpsResult failed(std::string why) {
  HttpsResult r;
  r.diagnosis = std::move(why);
  return r;
}

void deliver(Done& done, HttpsResult r) {
  try {
    done(std::move(r));
  } catch (...) {
    // The caller owns its answer; what it throws must not end the exchange's thread.
  }
}

// The exchanges under way, for the process's exit. OpenSSL frees its global state in an
// exit handler, under any exchange still inside libcurl or OpenSSL on another thread. The
// client's own exit handler, registered after OpenSSL set itself up and so run before
// OpenSSL's, tells every exchange to stop, wakes those that wait, and waits until none is
// inside either library and every exchange under way has given its answer.
class Exchanges {
 public:
  static Exchanges& get() {
    static auto* exchanges = new Exchanges;  // never freed: threads may outlive exit handlers
    return *exchanges;
  }

  // Counts the calling thread in, as inside the libraries and owing an answer; false,
  // counting nothing, once the process exits.
  bool enter() {
    std::lock_guard lock(mutex_);
    if (stopping_.load(std::memory_order_relaxed)) return false;
    ++inside_;
    ++owing_;
    return true;
  }
  // The thread has left libcurl and OpenSSL for good.
  void left_libraries() {
    std::lock_guard lock(mutex_);
    --inside_;
    changed_.notify_all();
  }
  // Gives the answer of the thread's exchange; false when the process exits, and the thread
  // is to touch nothing more.
  bool answer(Done& done, HttpsResult r) {
    answering = true;
    deliver(done, std::move(r));
    done = nullptr;  // what it holds is the caller's too
    answering = false;
    std::lock_guard lock(mutex_);
    --owing_;
    changed_.notify_all();
    return !stopping_.load(std::memory_order_relaxed);
  }

  bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

  // A multi handle that an exchange waits in, woken when the process exits.
  void add(CURLM* multi) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(multi);
  }
  void remove(CURLM* multi) {
    std::lock_guard lock(mutex_);
    std::erase(waiting_, multi);
  }

  // The exit handler, with the status given to exit().
  static void stop_all(int status, void*) {
    Exchanges& e = get();
    std::unique_lock lock(e.mutex_);
    e.stopping_.store(true, std::memory_order_relaxed);
    for (CURLM* multi : e.waiting_) curl_multi_wakeup(multi);
    lock.unlock();
    wake_trusted_store_waits();
    lock.lock();
    // An answer that called exit() is still being given, on this very thread.
    const std::size_t own = answering ? 1 : 0;
    e.changed_.wait_for(lock, kAnswerWait, [&] { return e.inside_ == 0 && e.owing_ == own; });
    // An answer that takes longer is the caller's own; an exchange still inside libcurl or
    // OpenSSL only lacks the processor, and OpenSSL must not free itself under it.
    if (e.changed_.wait_for(lock, kLibraryWait, [&] { return e.inside_ == 0; })) return;
    // It never came out: the process ends here rather than under it.
    std::fflush(nullptr);
    std::_Exit(status);
  }

  // In the child of a fork(): the exchanges of the parent are not this process's.
  static void forked() {
    Exchanges& e = get();
    e.inside_ = 0;
    e.owing_ = 0;
    e.waiting_.clear();
    e.mutex_.unlock();
  }
  static void before_fork() { get().mutex_.lock(); }
  static void after_fork() { get().mutex_.unlock(); }

  // A thread whose exchange was stopped by the exit waits for the process's end.
  [[noreturn]] static void park() {
    for (;;) pause();
  }

 private:
  // Stopped exchanges leave within milliseconds: the driving loop and every callback look
  // at the stop, waits are woken, and a step of a bundle's parse takes a few.
  static constexpr std::chrono::seconds kAnswerWait{1};
  static constexpr std::chrono::seconds kLibraryWait{10};

  static thread_local bool answering;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stopping_{false};  // written under `mutex_`
  std::size_t inside_ = 0;             // threads that may be inside libcurl or OpenSSL
  std::size_t owing_ = 0;              // exchanges whose answer is not given yet
  std::vector<CURLM*> waiting_;
};
thread_local bool Exchanges::answering = false;

// One request of an exchange, the first or one after a redirect: its easy handle and what
// its callbacks have seen. A hop never reads the body of an answer that is not 2xx: it
// stops once that answer's headers are complete.
struct Hop {
  enum class Stop {
    none,
    deadline,       // the exchange's time ran out
    header_bound,   // an answer's header section passed its bound
    body_bound,     // the body passed its bound
    proxy_refused,  // the proxy answered CONNECT with anything but 2xx
    not_success,    // the answer is not 2xx (a redirect among them): its headers are all
                    // that is wanted
    exiting,        // the process exits
  };

  Hop(const HttpsRequest& request, const ProxySettings& proxy, X509_STORE* trusted,
      Clock::time_point deadline, CURLU* url, bool sends_body)
      : request(request),
        proxy(proxy),
        trusted(trusted),
        deadline(deadline),
        url(curl_url_dup(url)),
        sends_body(sends_body) {}
  Hop(const Hop&) = delete;
  Hop& operator=(const Hop&) = delete;

  const HttpsRequest& request;
  const ProxySettings& proxy;
  X509_STORE* const trusted;  // the request's authorities (trusted_store())
  const Clock::time_point deadline;
  // A copy of the exchange's URL: libcurl may change the one it is given.
  const Url url;
  const bool sends_body;  // a POST with the request's body; else a GET without one

  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  char error[CURL_ERROR_SIZE] = {};

  Stop stop = Stop::none;
  std::size_t header_bytes = 0;   // of the answer being read
  std::size_t block_lines = 0;    // lines of the header block being read
  std::string block_location;     // that block's first non-empty Location
  // The status and headers of the hop's answer, the first that is not interim, are
  // complete: the answer of the exchange, unless it is a redirect that is followed.
  bool answer_headers = false;
  long status = 0;                // that answer's status
  std::string location;           // and its Location
  std::string body;

  // What is left of the exchange's time, at least 1 ms, for libcurl's limit and its waits.
  long ms_left() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<long>(std::max<std::int64_t>(1, left.count()));
  }

  // Whether the exchange must end now: its time ran out, or the process exits.
  bool past_deadline() {
    Stop why = Stop::exiting;
    if (!Exchanges::get().stopping()) {
      if (Clock::now() < deadline) return false;
      why = Stop::deadline;
    }
    if (stop == Stop::none) stop = why;
    return true;
  }

  // Every line of every header block (a proxy's answer to CONNECT, interim answers, the
  // answer) and every trailer line comes through here: the deadline and the header bound
  // are kept here, and a block's end decides whether the hop reads on.
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* h = static_cast<Hop*>(self);
    const size_t n = size * count;
    if (h->past_deadline()) return 0;
    if (n > h->request.max_header_bytes - h->header_bytes) {
      h->stop = Stop::header_bound;
      return 0;
    }
    h->header_bytes += n;
    if (h->answer_headers || n == 0) return n;  // a trailer: only counted
    const std::string_view line(data, n);
    // libcurl takes any line that begins with CR or LF as the block's end, and the first
    // line of a block as its status line.
    if (line[0] == '\r' || line[0] == '\n') return h->end_of_block() ? n : 0;
    if (h->block_lines++ == 0) return n;
    if (h->block_location.empty() && starts_with_nocase(line, "location:")) {
      h->block_location = location_value(line);
    }
    return n;
  }

  // Whether the hop reads on after the header block that just ended.
  bool end_of_block() {
    std::string block_target = std::exchange(block_location, {});
    block_lines = 0;
    long code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
    if (code == 0) {
      // No answer of the server yet: this was the proxy's answer to CONNECT. Whatever the
      // proxy sends after a refusal is not read (libcurl would read a 407's body to its
      // end, however long).
      long connect = 0;
      curl_easy_getinfo(easy.get(), CURLINFO_HTTP_CONNECTCODE, &connect);
      if (!is_success(connect)) {
        stop = Stop::proxy_refused;
        return false;
      }
      header_bytes = 0;  // the server's answer has a bound of its own
      return true;
    }
    if (code < 200) return true;  // interim; its bytes count toward the answer's bound
    answer_headers = true;
    status = code;
    if (is_success(code)) return true;
    location = std::move(block_target);
    stop = Stop::not_success;
    return false;
  }

  // The body of the final 2xx answer, bounded as it arrives.
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* h = static_cast<Hop*>(self);
    const size_t n = size * count;
    if (h->past_deadline()) return 0;
    if (n > h->request.max_body_bytes - h->body.size()) {
      h->stop = Stop::body_bound;
      return 0;
    }
    h->body.append(data, n);
    return n;
  }

  // libcurl calls this from its inner loops too (for each byte of a proxy's answer, among
  // others), also while no header or body byte arrives: the deadline is kept here.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Hop*>(self)->past_deadline() ? 1 : 0;
  }

  // libcurl calls this for every TLS context it makes, the server's and an https proxy's.
  // The peer's chain is verified against the shared store; the context's own store, which
  // libcurl fills later, is never consulted for it.
  static CURLcode on_tls_context(CURL*, void* tls, void* self) {
    X509_STORE* trusted = static_cast<Hop*>(self)->trusted;
    return SSL_CTX_set1_verify_cert_store(static_cast<SSL_CTX*>(tls), trusted) == 1
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
  }

  // Sets up the easy handle; false when libcurl refused an option.
  bool configure() {
    easy.reset(curl_easy_init());
    if (!easy || !url) return false;
    CURL* h = easy.get();
    curl_slist* list = nullptr;
    for (const auto& header : request.headers) {
      // A GET after a redirect carries no body, and so no content-type.
      if (!sends_body && starts_with_nocase(header, "content-type:")) continue;
      curl_slist* grown = curl_slist_append(list, header.c_str());
      if (!grown) {
        curl_slist_free_all(list);
        return false;
      }
      list = grown;
    }
    // A body over 1 KiB would otherwise wait for a 100-continue the server may never send.
    if (curl_slist* grown = curl_slist_append(list, "Expect:")) list = grown;
    headers.reset(list);

    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
      ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_ERRORBUFFER, error);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CURLU, url.get());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // libcurl's own limit, to what is left: it lets libcurl end the transfer itself. The
    // loop and the callbacks keep the deadline without it.
    set(CURLOPT_TIMEOUT_MS, ms_left());
    if (sends_body) {
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      set(CURLOPT_POSTFIELDS, request.body.data());
    } else {
      set(CURLOPT_HTTPGET, 1L);
    }
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_HEADERFUNCTION, &Hop::on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &Hop::on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Hop::on_progress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // The proxy's answer to CONNECT must reach on_header, which bounds it and stops at a
    // refusal.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 0L);

    // Nothing is kept for a later request.
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    // A name server that swallows queries keeps getaddrinfo busy for as long as the C
    // library's own retries last (about 20 s with two servers), past the deadline. By
    // default libcurl joins its resolver thread when it gives up on a name, which would
    // hold this exchange until then; this way it leaves the thread to finish alone.
    set(CURLOPT_QUICK_EXIT, 1L);

    // Trust only the request's authorities, for the server and for an https proxy alike:
    // clearing the paths keeps libcurl's compiled-in system bundle out, and each TLS
    // context libcurl makes verifies against the shared store (on_tls_context).
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &Hop::on_tls_context);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));

    // With both set, empty texts included, libcurl consults no proxy variable itself (it
    // would read them in an order of its own).
    set(CURLOPT_PROXY, proxy.proxy.c_str());
    set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    return ok;
  }

  // Runs the request on a multi handle of its own, waking at least once a second, at
  // the deadline, which ends it here whether or not libcurl has noticed, and at the
  // process's exit.
  CURLcode drive() {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
      return CURLE_FAILED_INIT;
    }
    Exchanges::get().add(multi.get());
    CURLcode code = CURLE_OPERATION_TIMEDOUT;
    for (;;) {
      int running = 0;
      curl_multi_perform(multi.get(), &running);
      int left = 0;
      CURLMsg* msg = curl_multi_info_read(multi.get(), &left);
      if (msg && msg->msg == CURLMSG_DONE) {
        code = msg->data.result;
        break;
      }
      if (past_deadline()) break;
      curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min(1000L, ms_left())),
                      nullptr);
    }
    Exchanges::get().remove(multi.get());
    curl_multi_remove_handle(multi.get(), easy.get());
    return code;
  }

  // Hands the body on: call once, at the hop's end.
  HttpsResult result(CURLcode code) {
    HttpsResult r;
    switch (stop) {
      case Stop::none:
        r.diagnosis = code == CURLE_OK ? "" : error[0] ? error : curl_easy_strerror(code);
        break;
      case Stop::deadline:
        r.diagnosis = "no end within " + std::to_string(request.timeout_ms) + " ms";
        break;
      case Stop::header_bound:
        r.diagnosis = "header section over " + std::to_string(request.max_header_bytes) + " bytes";
        break;
      case Stop::body_bound:
        r.diagnosis = "body over " + std::to_string(request.max_body_bytes) + " bytes";
        break;
      case Stop::proxy_refused:
        r.diagnosis = "the proxy refused the tunnel";
        break;
      case Stop::not_success:
        r.diagnosis = "status " + std::to_string(status);
        break;
      case Stop::exiting:
        r.diagnosis = "the process exits";
        break;
    }
    if (!answer_headers) return r;
    r.status = status;
    if (!is_success(status)) {
      r.stage = HttpsResult::Stage::answered;
    } else if (code == CURLE_OK && stop == Stop::none) {
      r.stage = HttpsResult::Stage::answered;
      r.body = std::move(body);
    } else {
      r.stage = HttpsResult::Stage::incomplete;
    }
    return r;
  }
};

// The whole exchange: the request, then one request more for each redirect followed.
HttpsResult exchange(const HttpsRequest& request, const ProxySettings& proxy,
                     Clock::time_point deadline) {
  Url url = parse_url(nullptr, request.url);
  if (!url || !is_https(url.get())) return failed("not an https URL: " + request.url);
  // The bundle's parse, when it is new, counts toward the exchange's time.
  const TrustedStore authorities = trusted_store(request.ca_bundle_pem, deadline,
                                                 [] { return Exchanges::get().stopping(); });
  if (authorities.status == TrustedStore::Status::refused) return failed(authorities.diagnosis);
  if (Exchanges::get().stopping()) return failed("the process exits");
  if (authorities.status != TrustedStore::Status::ready) {
    return failed("the certificate bundle was not parsed within " +
                  std::to_string(request.timeout_ms) + " ms");
  }
  X509_STORE* const trusted = authorities.store;
  bool sends_body = true;
  for (long redirects = 0;; ++redirects) {
    Hop hop(request, proxy, trusted, deadline, url.get(), sends_body);
    if (!hop.configure()) return failed("could not set up the request");
    const CURLcode code = hop.drive();
    if (hop.stop != Hop::Stop::not_success || !is_redirect(hop.status)) return hop.result(code);
    // A redirect without a target that can be reached is a plain answer of the server.
    Url next = hop.location.empty() ? nullptr : parse_url(url.get(), hop.location);
    if (!next) return hop.result(code);
    if (!is_https(next.get())) return failed("redirect to another scheme: " + hop.location);
    if (redirects == request.max_redirects) {
      return failed("more than " + std::to_string(request.max_redirects) + " redirects");
    }
    if (hop.status == 301 || hop.status == 302 || hop.status == 303) sends_body = false;
    url = std::move(next);
  }
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // OpenSSL frees its global state in an exit handler of its own, under any exchange
    // still inside OpenSSL on another thread. Where the client is the first to set OpenSSL
    // up, OpenSSL goes without that handler and keeps its state until the process is gone.
    // Where the program set it up before (its own curl_global_init, say), the handler is
    // there already; the client's own, registered after it, runs before it and stops every
    // exchange first.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    on_exit(&Exchanges::stop_all, nullptr);
    pthread_atfork(&Exchanges::before_fork, &Exchanges::after_fork, &Exchanges::forked);
  });
}

struct Job {
  HttpsRequest request;
  ProxySettings proxy;
  Clock::time_point deadline;
  Done done;
};

}  // namespace

ProxySettings proxy_from_environment(const std::function<const char*(const char*)>& getenv) {
  if (getenv("REQUEST_METHOD") != nullptr) return {};
  auto first_set = [&](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = getenv(name);
      if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::string();
  };
  return {first_set({"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}),
          first_set({"NO_PROXY", "no_proxy"})};
}

bool process_exiting() { return Exchanges::get().stopping(); }

void post(HttpsRequest request, Done done) {
  // The exchange's time counts from here, its thread's start included.
  const auto deadline = Clock::now() + std::chrono::milliseconds(request.timeout_ms);
  global_init();
  // Asked while the process exits, by an answer or an exit handler: answered here, at once.
  if (Exchanges::get().stopping()) return deliver(done, failed("the process exits"));
  // Read when the look-up asks, so each request sees the environment of its own moment.
  auto job = std::make_unique<Job>(Job{
      std::move(request), proxy_from_environment([](const char* name) { return std::getenv(name); }),
      deadline, std::move(done)});
  Job* raw = job.get();
  try {
    // Detached: the process may end while an exchange runs, and nothing waits for one.
    // The thread owns the job from its first step; `job` lets go of it only once the
    // thread exists, so that a thread that cannot be started leaves the job here to answer
    // through. release() touches nothing the thread may already have freed.
    std::thread([raw] {
      std::unique_ptr<Job> owned(raw);
      Exchanges& exchanges = Exchanges::get();
      Done done = std::move(owned->done);
      if (!exchanges.enter()) {
        // The exit began after post() looked: answered without touching either library.
        deliver(done, failed("the process exits"));
        Exchanges::park();
      }
      HttpsResult r = exchange(owned->request, owned->proxy, owned->deadline);
      // The thread's own state in OpenSSL goes now, while it is counted in, rather than as
      // the thread ends, which may be while OpenSSL frees itself.
      OPENSSL_thread_stop();
      exchanges.left_libraries();
      // Once the process exits, the thread parks with what it holds. Otherwise the request
      // goes only after the answer, which freeing a large bundle's text would hold up.
      if (!exchanges.answer(done, std::move(r))) Exchanges::park();
    }).detach();
    job.release();
  } catch (const std::system_error& e) {
    deliver(job->done, failed(std::string("no thread for the exchange: ") + e.what()));
  }
}

}  // namespace tessaly::net
