#include "net/http_client.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

namespace tessaly::net {
namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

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

// The target a Location line names, as libcurl copies it: up to the line's end, white
// space stripped at both ends. libcurl follows the first non-empty one of an answer.
std::string location_value(std::string_view location_line) {
  std::string_view value = location_line.substr(location_line.find(':') + 1);
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  constexpr std::string_view kSpace = " \t\v\f";
  const std::size_t first = value.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(value.substr(first, value.find_last_not_of(kSpace) - first + 1));
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Whether libcurl can make a URL of `target` relative to `base`, with the rules it uses
// when it follows a redirect. One it cannot would fail the whole exchange, although the
// answer that names it is a plain answer of the server.
bool resolves(const char* base, const std::string& target) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  return url && base && curl_url_set(url.get(), CURLUPART_URL, base, 0) == CURLUE_OK &&
         curl_url_set(url.get(), CURLUPART_URL, target.c_str(),
                      CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK;
}

// One exchange in flight. Owned by the loop from post() until its result is handed out.
struct Transfer {
  HttpsRequest request;
  ProxySettings proxy;
  HttpsClient::Done done;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  char error[CURL_ERROR_SIZE] = {};

  // Header blocks arrive for every answer of a redirect chain; only the one that curl
  // will not follow is the final answer.
  std::string block_target;  // the block's first non-empty Location
  bool final_headers = false;
  long status = 0;
  std::string body;
  bool body_too_long = false;

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    if (starts_with_nocase(line, "http/")) {
      t->block_target.clear();
    } else if (starts_with_nocase(line, "location:")) {
      if (t->block_target.empty()) t->block_target = location_value(line);
    } else if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &code);
      char* here = nullptr;
      curl_easy_getinfo(t->easy.get(), CURLINFO_EFFECTIVE_URL, &here);
      // A target that does not resolve is not followed: the answer is final, and refused
      // here before libcurl would try it.
      const bool followed = code >= 300 && code <= 399 && !t->block_target.empty() &&
                            resolves(here, t->block_target);
      if (code >= 200 && !followed) {
        t->final_headers = true;
        t->status = code;
        // The body of a refused answer is not wanted: stop here.
        if (!is_success(code)) return 0;
      }
    }
    return size * count;
  }

  // Past its bound the transfer stops at once, so an endless or huge answer never costs
  // more memory than the bound.
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    if (n > t->request.max_body_bytes - t->body.size()) {
      t->body_too_long = true;
      return 0;
    }
    t->body.append(data, n);
    return n;
  }

  // The body of a redirect that libcurl follows never reaches on_body: libcurl reads it to
  // its end and drops it before it follows. Its byte count does reach the progress meter,
  // the body of every answer of the chain counted from zero, so the bound holds there too.
  static int on_progress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    if (received <= static_cast<curl_off_t>(t->request.max_body_bytes)) return 0;
    t->body_too_long = true;
    return 1;
  }

  // Sets up the easy handle; false when libcurl refused an option.
  bool configure() {
    easy.reset(curl_easy_init());
    if (!easy) return false;
    CURL* h = easy.get();
    curl_slist* list = nullptr;
    for (const auto& header : request.headers) {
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
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_ERRORBUFFER, error);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, request.max_redirects);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_TIMEOUT_MS, request.timeout_ms);
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set(CURLOPT_POSTFIELDS, request.body.data());
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // A proxy's own answer to CONNECT is no answer of the server.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // Nothing is kept for a later request.
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    // A name server that swallows queries keeps getaddrinfo busy for as long as the C
    // library's own retries last (about 20 s with two servers), past the time limit. By
    // default libcurl joins its resolver thread when it gives up on a name, which would
    // hold this loop, and every exchange on it, until then; this way it leaves the thread
    // to finish alone.
    set(CURLOPT_QUICK_EXIT, 1L);

    // Trust only the given authorities: clearing the paths keeps libcurl's compiled-in
    // system bundle out, for the server and for an https proxy alike.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
    if (!request.ca_bundle_pem.empty()) {
      curl_blob blob{request.ca_bundle_pem.data(), request.ca_bundle_pem.size(), CURL_BLOB_COPY};
      set(CURLOPT_CAINFO_BLOB, &blob);
      set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
    }

    // With both set, empty texts included, libcurl consults no proxy variable itself (it
    // would read them in an order of its own).
    set(CURLOPT_PROXY, proxy.proxy.c_str());
    set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    return ok;
  }

  HttpsResult result(CURLcode code) {
    HttpsResult r;
    if (code == CURLE_OK) {
      long final_status = 0;
      curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &final_status);
      r.stage = HttpsResult::Stage::answered;
      r.status = final_status;
      if (is_success(final_status)) r.body = std::move(body);
      return r;
    }
    if (body_too_long) {
      r.diagnosis = "body over " + std::to_string(request.max_body_bytes) + " bytes";
    } else {
      r.diagnosis = error[0] ? error : curl_easy_strerror(code);
    }
    if (body_too_long) {
      // Of the final answer or of a redirect on the way to it.
      curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &r.status);
      r.stage = HttpsResult::Stage::incomplete;
      return r;
    }
    if (!final_headers) return r;
    r.status = status;
    r.stage = is_success(status) ? HttpsResult::Stage::incomplete : HttpsResult::Stage::answered;
    return r;
  }
};

HttpsResult failed(std::string why) {
  HttpsResult r;
  r.diagnosis = std::move(why);
  return r;
}

void deliver(HttpsClient::Done& done, HttpsResult r) {
  try {
    done(std::move(r));
  } catch (...) {
    // The caller owns its answer; what it throws must not end the network thread.
  }
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

struct HttpsClient::Loop {
  Loop() : multi(curl_multi_init()) {
    if (multi) thread = std::thread([this] { run(); });
  }

  ~Loop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    if (multi) {
      curl_multi_wakeup(multi);
      thread.join();
      curl_multi_cleanup(multi);
    }
    for (auto& t : incoming) deliver(t->done, failed("client stopped"));
  }

  void post(std::unique_ptr<Transfer> t) {
    {
      std::lock_guard lock(mutex);
      if (multi && !stopping) {
        incoming.push_back(std::move(t));
        t = nullptr;
      }
    }
    if (t) {
      deliver(t->done, failed("network loop not running"));
      return;
    }
    curl_multi_wakeup(multi);
  }

  void run() {
    std::unordered_set<Transfer*> active;
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> arrived;
      bool stop = false;
      {
        std::lock_guard lock(mutex);
        arrived.swap(incoming);
        stop = stopping;
      }
      for (auto& t : arrived) {
        if (stop) {
          deliver(t->done, failed("client stopped"));
        } else if (!t->configure() || curl_multi_add_handle(multi, t->easy.get()) != CURLM_OK) {
          deliver(t->done, failed("could not set up the request"));
        } else {
          active.insert(t.release());
        }
      }
      if (stop) break;

      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* raw = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi, msg->easy_handle);
        std::unique_ptr<Transfer> t(raw);
        active.erase(raw);
        finish(std::move(t), code);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (Transfer* raw : active) {
      std::unique_ptr<Transfer> t(raw);
      curl_multi_remove_handle(multi, t->easy.get());
      deliver(t->done, failed("client stopped"));
    }
  }

  static void finish(std::unique_ptr<Transfer> t, CURLcode code) {
    HttpsResult r = t->result(code);
    Done done = std::move(t->done);
    t.reset();  // handle, connection and buffers go before the caller hears of it
    deliver(done, std::move(r));
  }

  CURLM* multi;
  std::thread thread;
  std::mutex mutex;
  std::deque<std::unique_ptr<Transfer>> incoming;
  bool stopping = false;
};

HttpsClient& HttpsClient::shared() {
  static HttpsClient* client = new HttpsClient();
  return *client;
}

HttpsClient::HttpsClient() {
  global_init();
  loop_ = std::make_unique<Loop>();
}

HttpsClient::~HttpsClient() = default;

void HttpsClient::post(HttpsRequest request, Done done) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  // Read when the look-up asks, so each request sees the environment of its own moment.
  t->proxy = proxy_from_environment([](const char* name) { return std::getenv(name); });
  t->done = std::move(done);
  loop_->post(std::move(t));
}

}  // namespace tessaly::net
