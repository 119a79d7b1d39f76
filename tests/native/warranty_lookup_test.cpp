// The look-up against real servers on loopback: TLS with certificates made for the run, a
// CONNECT proxy, and answers that stall on purpose under a short time limit.
#include "lib/warranty_lookup.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "lib/dispatch.hpp"
#include "big_bundle.hpp"
#include "loopback_listener.hpp"
#include "net/http_client.hpp"
#include "warranty_certs.hpp"
#include "raw_peer.hpp"
#include "sanitizers.hpp"
#include "shell/runtime.hpp"
#include "silent_listener.hpp"
#include "thread_room.hpp"
#include "warranty_connect_proxy.hpp"
#include "warranty_service_double.hpp"
#include "warranty_tls_server.hpp"

namespace tessaly {
namespace {

using testing::LoopbackServer;
using testing::RawPeer;
using testing::shared_test_certificates;
using testing::WarrantyServiceDouble;
using Outcome = std::expected<WarrantyLookup, std::string>;
using namespace std::string_literals;

constexpr std::string_view kNoService = "保修查询服务暂未连接";
constexpr std::string_view kUnreadable = "保修服务返回了无法识别的结果";
const std::string kClient = "0f5c2a9e-7d41-4b8e-9a1c-3e6f8b2d4c70";
const std::string kPath = "/api/v1/warranty";

// Proxy settings of the machine running the tests must not leak into them; each test
// sets what it needs and the guard puts everything back.
class EnvironmentGuard {
 public:
  static constexpr const char* kNames[] = {
      "HTTPS_PROXY", "https_proxy", "ALL_PROXY",      "all_proxy",     "NO_PROXY",    "no_proxy",
      "HTTP_PROXY",  "http_proxy",  "REQUEST_METHOD", "SSL_CERT_FILE", "SSL_CERT_DIR"};
  EnvironmentGuard() {
    for (const char* name : kNames) {
      if (const char* v = std::getenv(name)) saved_[name] = v;
      unsetenv(name);
    }
  }
  ~EnvironmentGuard() {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> saved_;
};

Outcome lookup(LookupArgs args, const WarrantyEndpoint& endpoint) {
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  lookup_warranty(std::move(args), endpoint, [promise](Outcome o) { promise->set_value(o); });
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within 30 s";
    return std::unexpected(std::string("no answer"));
  }
  return future.get();
}

WarrantyServiceDouble::Options pending_for(unsigned lookups) {
  WarrantyServiceDouble::Options o;
  o.pending_lookups = lookups;
  return o;
}

std::string text_of(const Outcome& o) {
  return o ? serialize_warranty_lookup(*o) : "error: " + o.error();
}

constexpr std::size_t kMiB = 1024 * 1024;

// {"status":"ok"} with spaces after it, `size` bytes in all.
std::string padded_record(std::size_t size) {
  std::string body = R"({"status":"ok"})";
  body.resize(size, ' ');
  return body;
}

// `line` over and over, about 64 KiB of it.
std::string repeated(std::string_view line) {
  std::string block;
  while (block.size() < 64 * 1024) block += line;
  return block;
}

// A size of /proc/self/status, in KiB: "VmRSS" the resident size, "VmHWM" its peak.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  ADD_FAILURE() << "no " << field << " in /proc/self/status";
  return 0;
}
long rss_kib() { return status_kib("VmRSS"); }

class WarrantyLookupTest : public ::testing::Test {
 protected:
  WarrantyLookupTest() : certs_(shared_test_certificates()), server_(&certs_.server) {}

  WarrantyEndpoint endpoint(long timeout_ms = 10000) const {
    return {server_.url(kPath), certs_.ca_pem, timeout_ms};
  }

  Outcome ask(const std::string& serial = "abcdefgh1234", std::optional<bool> poll = {},
              long timeout_ms = 10000) {
    return lookup({serial, kClient, poll}, endpoint(timeout_ms));
  }

  EnvironmentGuard env_;
  const testing::TestCertificates& certs_;
  LoopbackServer server_;
};

TEST_F(WarrantyLookupTest, SendsExactlyTheRequestAndReturnsTheRecord) {
  auto options = pending_for(0);
  options.clock = [] { return std::string("T"); };
  WarrantyServiceDouble service(options);
  service.install(server_.http());

  auto first = ask("  \"abcdefgh1234\"  ");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(serialize_warranty_lookup(*first),
            R"({"status":"found","serial":"ABCDEFGH1234","model":"Xbox Wireless Controller",)"
            R"("warrantyState":"active","warrantyEnd":"2027-06-30","firstSeenAt":"T",)"
            R"("lastCheckedAt":"T","checkCount":1,"uniqueClients":1,"source":"microsoft",)"
            R"("message":null})");
  ASSERT_TRUE(ask("303132333435363738394142", true));

  const auto seen = service.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, kPath);
  EXPECT_EQ(seen[0].body,
            R"({"clientId":")" + kClient + R"(","poll":false,"serial":"ABCDEFGH1234"})");
  EXPECT_EQ(seen[1].body,
            R"({"clientId":")" + kClient + R"(","poll":true,"serial":"0123456789AB"})");
  std::multimap<std::string, std::string> headers;
  for (const auto& [name, value] : seen[0].headers) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers.emplace(lower, value);
  }
  const std::multimap<std::string, std::string> expected = {
      {"host", "127.0.0.1:" + std::to_string(server_.port())},
      {"accept", "*/*"},
      {"content-type", "application/json"},
      {"content-length", std::to_string(seen[0].body.size())},
  };
  EXPECT_EQ(headers, expected);
}

TEST_F(WarrantyLookupTest, PendingFirstThenFinishedCountingClients) {
  WarrantyServiceDouble service(pending_for(2));
  service.install(server_.http());
  const std::string other = "another-installation-id";
  auto a = lookup({"ABCDEFGH1234", kClient, false}, endpoint());
  auto b = lookup({"ABCDEFGH1234", other, true}, endpoint());
  auto c = lookup({"ABCDEFGH1234", kClient, true}, endpoint());
  ASSERT_TRUE(a && b && c) << text_of(a) << text_of(b) << text_of(c);
  EXPECT_EQ(a->status, "pending");
  EXPECT_TRUE(a->message.has_value());
  EXPECT_EQ(b->status, "pending");
  EXPECT_EQ(c->status, "found");
  EXPECT_EQ(c->check_count, 3u);
  EXPECT_EQ(c->unique_clients, 2u);
  EXPECT_EQ(c->first_seen_at, a->first_seen_at);
  EXPECT_EQ(c->source, "microsoft");
  auto d = lookup({"ABCDEFGH1234", kClient, true}, endpoint());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->source, "cache");
}

TEST_F(WarrantyLookupTest, AnswersByStatusAndBody) {
  struct Case {
    int status;
    std::string body;
    std::string type;
    std::string expected;  // the record as written, or the error text
  };
  const std::string ok_record =
      R"({"status":"ok","serial":null,"model":null,"warrantyState":null,"warrantyEnd":null,)"
      R"("firstSeenAt":null,"lastCheckedAt":null,"checkCount":null,"uniqueClients":null,)"
      R"("source":null,"message":null})";
  const Case cases[] = {
      {404, R"({"status":"ok"})", "application/json", "保修查询失败（404）"},
      {500, "oops", "text/plain", "保修查询失败（500）"},
      {302, "", "text/plain", "保修查询失败（302）"},  // a redirect without a target
      {204, "", "", std::string(kUnreadable)},
      {200, "<html><body>Service</body></html>", "text/html", std::string(kUnreadable)},
      {200, "{\"status\":\"ok\"}\0<html>junk"s, "application/json", std::string(kUnreadable)},
      {200, "{\"status\":\"a\"}\0{\"status\":\"b\",\"x\":["s, "application/json",
       std::string(kUnreadable)},
      {200, R"({"status":"ok"}<html>junk)", "application/json", std::string(kUnreadable)},
      {200, R"({"serial":"ABCDEFGH1234"})", "application/json", std::string(kUnreadable)},
      {200, R"({"status":"ok","checkCount":1.0})", "application/json", std::string(kUnreadable)},
      {200, R"({"status":"pending","extra":{"deep":[1,2]},"message":"请稍候"})",
       "text/plain; charset=gbk",
       R"({"status":"pending","serial":null,"model":null,"warrantyState":null,)"
       R"("warrantyEnd":null,"firstSeenAt":null,"lastCheckedAt":null,"checkCount":null,)"
       R"("uniqueClients":null,"source":null,"message":"请稍候"})"},
      {201, R"({"status":"ok"})", "application/json", ok_record},
      {200, padded_record(kMiB), "application/json", ok_record},  // the longest body read
      {200, padded_record(kMiB + 1), "application/json", std::string(kUnreadable)},
  };
  for (const auto& c : cases) {
    LoopbackServer server(&certs_.server);
    server.http().Post(kPath, [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      if (!c.body.empty()) res.set_content(c.body, c.type.c_str());
    });
    auto o = lookup({"ABCDEFGH1234", kClient, {}}, {server.url(kPath), certs_.ca_pem, 10000});
    EXPECT_EQ(o ? serialize_warranty_lookup(*o) : o.error(), c.expected)
        << "status " << c.status << " body of " << c.body.size()
        << " bytes: " << c.body.substr(0, 80);
  }
}

TEST_F(WarrantyLookupTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
  WarrantyServiceDouble service;
  service.install(server_.http());
  const std::string cjk5 = "一二三四五";  // 15 bytes
  struct Case {
    std::string serial;
    std::string client_id;
    std::string_view error;  // empty: accepted
  };
  const Case cases[] = {
      {"ABCD_1234_EFGH", "short", "序列号格式不正确"},
      {"", kClient, "序列号格式不正确"},
      {"ABCDEFGH1234", std::string(15, 'a'), "客户端标识无效"},
      {"ABCDEFGH1234", std::string(101, 'a'), "客户端标识无效"},
      {"ABCDEFGH1234", cjk5, "客户端标识无效"},
      {"ABCDEFGH1234", "", "客户端标识无效"},
      {"ABCDEFGH1234", std::string(16, 'a'), ""},
      {"ABCDEFGH1234", std::string(100, 'a'), ""},
      {"ABCDEFGH1234", std::string(16, ' '), ""},
      {"ABCDEFGH1234", cjk5 + "六", ""},
  };
  std::size_t sent = 0;
  for (const auto& c : cases) {
    auto o = lookup({c.serial, c.client_id, {}}, endpoint());
    if (c.error.empty()) {
      EXPECT_TRUE(o) << c.client_id << ": " << o.error();
      ++sent;
    } else {
      EXPECT_EQ(o ? "a record" : o.error(), c.error) << c.serial << " / " << c.client_id;
    }
    EXPECT_EQ(service.seen().size(), sent) << c.serial << " / " << c.client_id;
  }
  EXPECT_NE(service.seen().back().body.find(R"({"clientId":"一二三四五六",)"), std::string::npos);
}

TEST_F(WarrantyLookupTest, NothingSentTimesOutAsNoService) {
  server_.http().Post(kPath, [&](const httplib::Request&, httplib::Response&) { server_.hold(); });
  auto o = ask("ABCDEFGH1234", {}, 1000);
  EXPECT_EQ(text_of(o), "error: " + std::string(kNoService));
}

TEST_F(WarrantyLookupTest, HeadersWithoutBodyTimeOutAsUnreadable) {
  server_.http().Post(kPath, [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(200, "application/json", [&](size_t, size_t, httplib::DataSink&) {
      server_.hold();
      return false;
    });
  });
  auto o = ask("ABCDEFGH1234", {}, 1000);
  EXPECT_EQ(text_of(o), "error: " + std::string(kUnreadable));
}

TEST_F(WarrantyLookupTest, BodyCutShortIsUnreadable) {
  server_.http().Post(kPath, [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(200, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write(R"({"status":"ok"})", 15);
      return false;  // drops the connection 185 bytes short
    });
  });
  EXPECT_EQ(text_of(ask()), "error: " + std::string(kUnreadable));
}

// A service that would send 100 MiB, each piece made as it goes out, so that the server in
// this process holds no more than one piece: as the answer itself, which the look-up stops
// reading past 1 MiB, and as the body of a redirect, which it does not read at all before
// it follows.
TEST_F(WarrantyLookupTest, HugeBodyIsCutShortPastOneMebibyte) {
  using Clock = std::chrono::steady_clock;
  constexpr std::size_t kStream = 100 * kMiB;
  WarrantyServiceDouble service(pending_for(0));
  service.install(server_.http());
  ASSERT_TRUE(ask());  // TLS, libcurl and the runtime are set up before memory is measured
  const std::string head = R"({"status":"ok"})";
  const std::string spaces(64 * 1024, ' ');
  struct Case {
    bool chunked;
    int status;  // 307: a redirect to the service, whose body is the stream
  };
  for (const Case c : {Case{true, 200}, Case{false, 200}, Case{true, 307}, Case{false, 307}}) {
    const std::string why = std::string(c.chunked ? "chunked" : "Content-Length of 100 MiB") +
                            ", status " + std::to_string(c.status);
    LoopbackServer server(&certs_.server);
    WarrantyServiceDouble target(pending_for(0));
    target.install(server.http(), "/moved");
    std::atomic<std::size_t> sent{0};
    std::atomic<Clock::rep> past_limit{0};  // when the stream passed 1 MiB
    auto send_piece = [&](std::size_t offset, std::size_t most, httplib::DataSink& sink) {
      const std::string& text = offset == 0 ? head : spaces;
      const std::size_t n = std::min(most, text.size());
      if (!sink.write(text.data(), n)) return false;
      Clock::rep never = 0;
      if ((sent += n) > kMiB) {
        past_limit.compare_exchange_strong(never, Clock::now().time_since_epoch().count());
      }
      return true;
    };
    auto next_chunk = [&](std::size_t offset, httplib::DataSink& sink) {
      if (offset < kStream) return send_piece(offset, kStream - offset, sink);
      sink.done();
      return true;
    };
    auto next_part = [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
      return send_piece(offset, length, sink);
    };
    server.http().Post(kPath, [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      if (c.status == 307) res.set_header("Location", "/moved");
      if (c.chunked) {
        res.set_chunked_content_provider("application/json", next_chunk);
      } else {
        res.set_content_provider(kStream, "application/json", next_part);
      }
    });
    const long before = rss_kib();
    const auto asked = Clock::now();
    // A limit past the helper's 30 s wait: only the bound can end this look-up early.
    const auto o = lookup({"ABCDEFGH1234", kClient, {}}, {server.url(kPath), certs_.ca_pem, 60000});
    const auto answered = Clock::now();
    const long grown = rss_kib() - before;
    // What the server counts as sent includes what the kernel's socket buffers on both
    // ends took in before the look-up stopped, several MiB on loopback; reading on would
    // send the whole stream.
    EXPECT_LT(sent.load(), kStream / 4) << why << ": the stream was read on";
    EXPECT_LT(answered - asked, std::chrono::seconds(3)) << why;
    // AddressSanitizer keeps freed memory aside (its quarantine), so the process grows
    // there by what it read and freed too.
    if (!test::kUnderAddressSanitizer) {
      EXPECT_LT(grown, 10 * 1024) << why << ": grew by " << grown << " KiB";
    }
    if (c.status == 307) {
      EXPECT_TRUE(o) << why << ": " << text_of(o);
      EXPECT_EQ(target.seen().size(), 1u) << why << ": the redirect was not followed";
      continue;
    }
    EXPECT_EQ(text_of(o), "error: " + std::string(kUnreadable)) << why;
    ASSERT_NE(past_limit.load(), 0) << why;
    EXPECT_LT(answered - Clock::time_point(Clock::duration(past_limit.load())),
              std::chrono::seconds(5))
        << why;
  }
}

TEST_F(WarrantyLookupTest, RefusedStatusDoesNotWaitForItsBody) {
  server_.http().Post(kPath, [&](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content_provider(100, "text/html", [&](size_t, size_t, httplib::DataSink&) {
      server_.hold();
      return false;
    });
  });
  // The time limit is past the helper's 30 s wait, so waiting for the body would fail here.
  EXPECT_EQ(text_of(ask("ABCDEFGH1234", {}, 60000)), "error: 保修查询失败（404）");
}

TEST_F(WarrantyLookupTest, RedirectsFollowedUpToTen) {
  WarrantyServiceDouble service(pending_for(0));
  service.install(server_.http());
  // Each hop's body is under the bound, all of them together far over it: the bound is
  // one answer's.
  const std::string hop_body(600 * 1024, 'x');
  server_.http().Post(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    const int left = std::stoi(req.matches[1]);
    res.set_redirect(left > 1 ? "/hop/" + std::to_string(left - 1) : kPath, 307);
    res.set_content(hop_body, "text/plain");
  });
  auto ten = lookup({"ABCDEFGH1234", kClient, {}}, {server_.url("/hop/10"), certs_.ca_pem, 10000});
  EXPECT_TRUE(ten) << ten.error();
  EXPECT_EQ(service.seen().size(), 1u);
  auto eleven =
      lookup({"ABCDEFGH1234", kClient, {}}, {server_.url("/hop/11"), certs_.ca_pem, 10000});
  EXPECT_EQ(text_of(eleven), "error: " + std::string(kNoService));
  EXPECT_EQ(service.seen().size(), 1u);
}

// A redirect whose Location is empty or blank, or names no URL that can be reached from
// the request's, is not followed: that answer is the final one, and refused at once.
TEST_F(WarrantyLookupTest, RedirectWithoutATargetIsARefusedStatus) {
  for (const std::string location : {"", " \t ", "https://[::1", "https://exa mple.invalid:99999/x",
                                     "\x01", "https://\xff\xfe.test/x"}) {
    LoopbackServer server(&certs_.server);
    server.http().Post(kPath, [&](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", location);
      res.set_content_provider(100, "text/html", [&](size_t, size_t, httplib::DataSink&) {
        server.hold();
        return false;
      });
    });
    // The time limit is past the helper's 30 s wait, so waiting on this answer fails here.
    auto o = lookup({"ABCDEFGH1234", kClient, {}}, {server.url(kPath), certs_.ca_pem, 60000});
    EXPECT_EQ(text_of(o), "error: 保修查询失败（302）") << "Location: '" << location << "'";
  }
}

// "POST /path" of a request head.
std::string method_and_target(const std::string& head) {
  return head.substr(0, head.find(' ', head.find(' ') + 1));
}

// Answers sent raw, header blocks that HTTP libraries do not write among them: which
// answers are redirects, which Location of a block counts, how it is read, and which
// request follows. Each peer answers by the request line it is sent.
TEST_F(WarrantyLookupTest, RedirectsAreJudgedAsSent) {
  const std::string post = "POST " + kPath;
  const std::string record =
      "HTTP/1.1 200 OK\r\nContent-Length: 15\r\nConnection: close\r\n\r\n{\"status\":\"ok\"}";
  const std::string moved = "Location: /moved\r\nContent-Length: 0\r\n\r\n";
  struct Case {
    std::string why;
    std::map<std::string, std::string> answers;  // by method and target; {port}: the peer's
    std::vector<std::string> requests;           // the method and target of each request
    std::string outcome = "";                    // empty: the record
  };
  std::vector<Case> cases = {
      {"a first Location that is a CR and no URL, then a good one",
       {{post, "HTTP/1.1 302 Found\r\nLocation: \rnot a url\r\n" + moved}, {"GET /moved", record}},
       {post, "GET /moved"}},
      // (with a colon: libcurl refuses a header line without one)
      {"a line that begins HTTP/ inside the block",
       {{post, "HTTP/1.1 302 Found\r\nLocation: /moved\r\nHTTP/1.1 200 OK: x\r\nContent-Length: 0\r\n\r\n"},
        {"GET /moved", record}},
       {post, "GET /moved"}},
      {"a block ended by a line that begins with CR",
       {{post, "HTTP/1.1 302 Found\r\nLocation: /moved\r\nContent-Length: 0\r\n\rX\r\n"},
        {"GET /moved", record}},
       {post, "GET /moved"}},
      {"a 307 after a 303 stays a GET",
       {{post, "HTTP/1.1 303 See Other\r\nLocation: /a\r\nContent-Length: 0\r\n\r\n"},
        {"GET /a", "HTTP/1.1 307 Temporary Redirect\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n"},
        {"GET /b", record}},
       {post, "GET /a", "GET /b"}},
      {"of two Location lines, the first",
       {{post, "HTTP/1.1 302 Found\r\nLocation: /first\r\nLocation: /second\r\nContent-Length: 0\r\n\r\n"},
        {"GET /first", record},
        {"GET /second", record}},
       {post, "GET /first"}},
      {"an absolute Location with a space, sent encoded",
       {{post, "HTTP/1.1 307 Temporary Redirect\r\nLocation: https://127.0.0.1:{port}/a b\r\n"
               "Content-Length: 0\r\n\r\n"},
        {"POST /a%20b", record}},
       {post, "POST /a%20b"}},
      {"tabs around a Location",
       {{post, "HTTP/1.1 302 Found\r\nLocation:\t/moved\t\r\nContent-Length: 0\r\n\r\n"},
        {"GET /moved", record}},
       {post, "GET /moved"}},
      {"an interim answer's Location",
       {{post, "HTTP/1.1 103 Early Hints\r\nLocation: /moved\r\n\r\n"
               "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"},
        {"GET /moved", record}},
       {post},
       "保修查询失败（302）"},
  };
  // Of the 3xx codes only 301, 302, 303, 307 and 308 are redirects; any other is a refusal,
  // whatever its Location, and nothing is sent again.
  for (const int code : {300, 304, 305, 306, 399}) {
    cases.push_back({std::to_string(code) + " with a Location",
                     {{post, "HTTP/1.1 " + std::to_string(code) + " X\r\n" + moved},
                      {"GET /moved", record},
                      {"POST /moved", record}},
                     {post},
                     "保修查询失败（" + std::to_string(code) + "）"});
  }
  for (const auto& c : cases) {
    std::string port;
    RawPeer peer(&certs_.server, [&](RawPeer::Stream& s) {
      const auto it = c.answers.find(method_and_target(s.head()));
      if (it == c.answers.end()) return;
      std::string answer = it->second;
      if (const auto at = answer.find("{port}"); at != std::string::npos) answer.replace(at, 6, port);
      s.send(answer);
    });
    port = std::to_string(peer.port());
    auto o = lookup({"ABCDEFGH1234", kClient, {}}, {peer.url(kPath), certs_.ca_pem, 10000});
    EXPECT_EQ(o ? "" : o.error(), c.outcome) << c.why;
    std::vector<std::string> requests;
    for (const auto& head : peer.heads()) requests.push_back(method_and_target(head));
    EXPECT_EQ(requests, c.requests) << c.why;
  }
}

// Which request follows which redirect: after 301, 302 and 303 a GET without the body,
// after 307 and 308 the same POST.
TEST_F(WarrantyLookupTest, RedirectsKeepOrDropThePost) {
  struct Case {
    int status;
    bool keeps_post;
  };
  for (const Case c : {Case{301, false}, Case{302, false}, Case{303, false}, Case{307, true},
                       Case{308, true}}) {
    LoopbackServer server(&certs_.server);
    server.http().Post(kPath, [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/moved", c.status);
    });
    std::vector<std::string> seen;  // method, body, content type of the request that followed
    auto answer = [&](const httplib::Request& req, httplib::Response& res) {
      seen = {req.method, req.body, req.get_header_value("Content-Type")};
      res.set_content(R"({"status":"ok"})", "application/json");
    };
    server.http().Post("/moved", answer);
    server.http().Get("/moved", answer);
    auto o = lookup({"ABCDEFGH1234", kClient, {}}, {server.url(kPath), certs_.ca_pem, 10000});
    EXPECT_TRUE(o) << c.status << ": " << text_of(o);
    const std::vector<std::string> expected =
        c.keeps_post ? std::vector<std::string>{"POST", warranty_request_body("ABCDEFGH1234", kClient, false),
                                                "application/json"}
                     : std::vector<std::string>{"GET", "", ""};
    EXPECT_EQ(seen, expected) << c.status;
  }
}

TEST_F(WarrantyLookupTest, RedirectToPlainHttpIsNotFollowed) {
  LoopbackServer plain(nullptr);
  WarrantyServiceDouble in_clear;
  in_clear.install(plain.http());
  server_.http().Post(kPath, [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.url(kPath), 307);
  });
  EXPECT_EQ(text_of(ask()), "error: " + std::string(kNoService));
  EXPECT_TRUE(in_clear.seen().empty());
}

TEST_F(WarrantyLookupTest, UntrustedServersAreRefused) {
  struct Case {
    const testing::CertFiles* files;
    std::string trusted;
    std::string_view why;
  };
  const Case cases[] = {
      {&certs_.stranger_server, certs_.ca_pem, "signed by an unknown authority"},
      {&certs_.other_host, certs_.ca_pem, "made for another host name"},
      {&certs_.server, certs_.stranger_ca_pem, "our server, another authority trusted"},
      {&certs_.server, default_warranty_endpoint().ca_bundle_pem, "the built-in roots"},
      {&certs_.server, "", "nothing trusted"},
  };
  // Were the machine's store consulted, OpenSSL would find the test authority here.
  setenv("SSL_CERT_FILE", certs_.ca_path.c_str(), 1);
  setenv("SSL_CERT_DIR", certs_.dir.c_str(), 1);
  for (const auto& c : cases) {
    LoopbackServer server(c.files);
    WarrantyServiceDouble service;
    service.install(server.http());
    auto o = lookup({"ABCDEFGH1234", kClient, {}}, {server.url(kPath), c.trusted, 10000});
    EXPECT_EQ(text_of(o), "error: " + std::string(kNoService)) << c.why;
    EXPECT_TRUE(service.seen().empty()) << c.why;
  }
}

TEST_F(WarrantyLookupTest, UnusableEndpointsFindNoService) {
  LoopbackServer plain(nullptr);
  WarrantyServiceDouble service;
  service.install(plain.http());
  int closed_port = 0;
  { closed_port = LoopbackServer(&certs_.server).port(); }
  for (const std::string& url : {plain.url(kPath), std::string("not a url"),
                                 "https://127.0.0.1:" + std::to_string(closed_port) + kPath}) {
    auto o = lookup({"ABCDEFGH1234", kClient, {}}, {url, certs_.ca_pem, 5000});
    EXPECT_EQ(text_of(o), "error: " + std::string(kNoService)) << url;
  }
  EXPECT_TRUE(service.seen().empty());
}

TEST_F(WarrantyLookupTest, ProxyComesFromTheEnvironment) {
  WarrantyServiceDouble service;
  service.install(server_.http());
  struct Case {
    std::vector<std::pair<const char*, std::string>> env;
    int tunnels;  // through the proxy
    std::string_view why;
    bool answered = true;  // false: the chosen proxy is the one that is not there
  };
  testing::ConnectProxy proxy;
  const std::string dead_proxy =
      "http://127.0.0.1:" + std::to_string([] { return LoopbackServer(nullptr).port(); }());
  // Where both spellings are set, one names the working proxy and the other a closed port,
  // so the answer tells which was taken.
  const Case cases[] = {
      {{{"HTTPS_PROXY", proxy.url()}}, 1, "HTTPS_PROXY"},
      {{{"https_proxy", proxy.url()}}, 1, "https_proxy"},
      {{{"ALL_PROXY", proxy.url()}}, 1, "ALL_PROXY"},
      {{{"all_proxy", proxy.url()}}, 1, "all_proxy"},
      {{{"HTTP_PROXY", proxy.url()}, {"http_proxy", proxy.url()}},
       0,
       "http proxies are not for https"},
      {{{"HTTPS_PROXY", proxy.url()}, {"NO_PROXY", "127.0.0.1"}}, 0, "NO_PROXY"},
      {{{"HTTPS_PROXY", proxy.url()}, {"no_proxy", "localhost,127.0.0.1"}}, 0, "no_proxy"},
      {{{"HTTPS_PROXY", proxy.url()}, {"REQUEST_METHOD", "GET"}}, 0, "REQUEST_METHOD"},
      {{{"ALL_PROXY", proxy.url()}, {"REQUEST_METHOD", ""}}, 0, "REQUEST_METHOD empty"},
      {{{"HTTPS_PROXY", proxy.url()}, {"https_proxy", dead_proxy}}, 1, "HTTPS_PROXY first"},
      {{{"HTTPS_PROXY", dead_proxy}, {"https_proxy", proxy.url()}},
       0,
       "https_proxy only after HTTPS_PROXY",
       false},
      {{{"ALL_PROXY", proxy.url()}, {"all_proxy", dead_proxy}}, 1, "ALL_PROXY first"},
      {{{"ALL_PROXY", dead_proxy}, {"all_proxy", proxy.url()}},
       0,
       "all_proxy only after ALL_PROXY",
       false},
      {{{"https_proxy", proxy.url()}, {"ALL_PROXY", dead_proxy}},
       1,
       "https_proxy before ALL_PROXY"},
      {{{"https_proxy", dead_proxy}, {"ALL_PROXY", proxy.url()}, {"all_proxy", proxy.url()}},
       0,
       "ALL_PROXY only without an https proxy",
       false},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", proxy.url()}, {"ALL_PROXY", dead_proxy}},
       1,
       "an empty HTTPS_PROXY counts as unset"},
      {{{"HTTPS_PROXY", dead_proxy}, {"NO_PROXY", "127.0.0.1"}, {"no_proxy", "other.invalid"}},
       0,
       "NO_PROXY first"},
      {{{"HTTPS_PROXY", proxy.url()}, {"NO_PROXY", "other.invalid"}, {"no_proxy", "127.0.0.1"}},
       1,
       "no_proxy only after NO_PROXY"},
      {{{"HTTPS_PROXY", dead_proxy}, {"NO_PROXY", ""}, {"no_proxy", "127.0.0.1"}},
       0,
       "an empty NO_PROXY counts as unset"},
      {{{"HTTPS_PROXY", dead_proxy}, {"https_proxy", dead_proxy}, {"REQUEST_METHOD", "POST"}},
       0,
       "REQUEST_METHOD, no proxy tried"},
  };
  for (const auto& c : cases) {
    EnvironmentGuard clean;
    for (const auto& [name, value] : c.env) setenv(name, value.c_str(), 1);
    const int before = proxy.tunnels();
    auto o = ask();
    if (c.answered) {
      EXPECT_TRUE(o) << c.why << ": " << o.error();
    } else {
      EXPECT_EQ(text_of(o), "error: " + std::string(kNoService)) << c.why;
    }
    EXPECT_EQ(proxy.tunnels() - before, c.tunnels) << c.why;
  }
  EXPECT_EQ(proxy.targets().front(),
            "CONNECT 127.0.0.1:" + std::to_string(server_.port()) + " HTTP/1.1");

  setenv("HTTPS_PROXY", dead_proxy.c_str(), 1);
  EXPECT_EQ(text_of(ask()), "error: " + std::string(kNoService)) << "proxy not reachable";
}

// An https proxy is checked against the request's authorities, as the server is.
TEST_F(WarrantyLookupTest, HttpsProxyIsCheckedAgainstTheSameAuthorities) {
  WarrantyServiceDouble service;
  service.install(server_.http());
  testing::ConnectProxy trusted(&certs_.server);
  testing::ConnectProxy stranger(&certs_.stranger_server);
  setenv("HTTPS_PROXY", trusted.url().c_str(), 1);
  auto through = ask();
  EXPECT_TRUE(through) << text_of(through);
  EXPECT_EQ(trusted.tunnels(), 1);
  setenv("HTTPS_PROXY", stranger.url().c_str(), 1);
  EXPECT_EQ(text_of(ask()), "error: " + std::string(kNoService));
  EXPECT_EQ(stranger.tunnels(), 0);
  EXPECT_EQ(service.seen().size(), 1u);
}

// The built-in roots with the test authority: the bundle the many-look-up tests trust.
std::string roots_and(const testing::TestCertificates& certs) {
  return default_warranty_endpoint().ca_bundle_pem + "\n" + certs.ca_pem;
}

// Asks `count` look-ups at once and counts their outcomes: "the record", or the error text.
std::map<std::string, int> ask_at_once(int count, const WarrantyEndpoint& endpoint) {
  std::vector<std::future<Outcome>> answers;
  for (int i = 0; i < count; ++i) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    answers.push_back(promise->get_future());
    lookup_warranty({"ABCDEFGH1234", kClient, {}}, endpoint,
                    [promise](Outcome o) { promise->set_value(std::move(o)); });
  }
  std::map<std::string, int> outcomes;
  for (auto& answer : answers) {
    if (answer.wait_for(std::chrono::seconds(30) * test::kSanitizerSlowdown) !=
        std::future_status::ready) {
      ++outcomes["no answer in time"];
      continue;
    }
    const auto o = answer.get();
    ++outcomes[o ? "the record" : o.error()];
  }
  return outcomes;
}

// Four hundred look-ups at once, each trusting the built-in roots as the program does, on
// one processor: the roots are parsed once, not in every exchange, so every one answers in
// time. (Parsed in every exchange, they would take about 400 × 25 ms of that processor.)
TEST_F(WarrantyLookupTest, ManyLookupsAtOnceAllAnswer) {
  constexpr int kLookups = 400;
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  // Threads started from here on inherit it: the exchanges', the peer's and the runtime's.
  // (Not under AddressSanitizer, where starting each thread costs many times more.)
  if (!test::kUnderAddressSanitizer) {
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  }
  // Each look-up holds a connection on both ends, and libcurl a wake-up pair of its own.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
  setrlimit(RLIMIT_NOFILE, &files);
  RawPeer peer(&certs_.server, [](RawPeer::Stream& s) {
    s.send("HTTP/1.1 200 OK\r\nContent-Length: 15\r\nConnection: close\r\n\r\n{\"status\":\"ok\"}");
  });
  const WarrantyEndpoint endpoint{peer.url(kPath), roots_and(certs_), 12000};
  // All are asked at once, so all must have answered within the 12 s of the first.
  const auto asked = std::chrono::steady_clock::now();
  const auto outcomes = ask_at_once(kLookups, endpoint);
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(outcomes, (std::map<std::string, int>{{"the record", kLookups}}));
  EXPECT_LT(took, std::chrono::seconds(12) * test::kSanitizerSlowdown)
      << "the last answered after "
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  sched_setaffinity(0, sizeof all, &all);
}

// While a large bundle is parsed for the first time, a look-up that trusts a bundle parsed
// before is not held up by it.
TEST_F(WarrantyLookupTest, ANewBundlesParseHoldsUpNoOtherLookup) {
  using Clock = std::chrono::steady_clock;
  WarrantyServiceDouble service(pending_for(0));
  service.install(server_.http());
  const WarrantyEndpoint parsed{server_.url(kPath), roots_and(certs_), 12000};
  ASSERT_TRUE(lookup({"ABCDEFGH1234", kClient, {}}, parsed));
  const std::string big = test::big_new_bundle("held up by none", 20 * kMiB, certs_.ca_pem);

  auto first = std::make_shared<std::promise<Outcome>>();
  auto first_answer = first->get_future();
  lookup_warranty({"ABCDEFGH1234", kClient, {}}, {server_.url(kPath), big, 30000},
                  [first](Outcome o) { first->set_value(std::move(o)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto asked = Clock::now();
  const auto beside = lookup({"ABCDEFGH1234", kClient, {}}, parsed);
  const auto took = Clock::now() - asked;
  EXPECT_TRUE(beside) << text_of(beside);
  EXPECT_LT(took, std::chrono::seconds(1) * test::kSanitizerSlowdown)
      << "the look-up beside the parse took "
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  ASSERT_EQ(first_answer.wait_for(std::chrono::seconds(40)), std::future_status::ready);
  // Under a sanitizer the parse may take longer than the look-up's 30 s.
  const auto o = first_answer.get();
  if (test::kSanitizerSlowdown == 1) {
    EXPECT_TRUE(o) << "the look-up with the large bundle: " << text_of(o);
  }
}

// One exchange asked of the client itself, with the limit and the bundle it trusts.
struct Asked {
  long limit_ms;
  std::string pem;
};
struct Ended {
  net::HttpsResult result;
  std::chrono::milliseconds took;  // from its post()
};

// Asks the exchanges at once, each request with its own copy of its bundle moved in (every
// copy of a large text takes its own time under load), and gives how and when each ended.
std::vector<Ended> post_at_once(const std::string& url, std::vector<Asked> asked) {
  using Clock = std::chrono::steady_clock;
  std::vector<net::HttpsRequest> requests(asked.size());
  std::vector<std::promise<std::pair<net::HttpsResult, Clock::time_point>>> ended(asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    requests[i].url = url;
    requests[i].ca_bundle_pem = std::move(asked[i].pem);
    requests[i].timeout_ms = asked[i].limit_ms;
  }
  std::vector<Clock::time_point> posted(asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    posted[i] = Clock::now();
    net::post(std::move(requests[i]), [&ended, i](net::HttpsResult r) {
      ended[i].set_value({std::move(r), Clock::now()});
    });
  }
  std::vector<Ended> out;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    auto end = ended[i].get_future();
    if (end.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "an exchange gave no answer within 60 s";
      std::abort();  // its answer would write into what is gone
    }
    auto [result, at] = end.get();
    out.push_back(
        {std::move(result), std::chrono::duration_cast<std::chrono::milliseconds>(at - posted[i])});
  }
  return out;
}

// Whether an exchange ended within its own limit, and a little after for the answer to
// come back, but not before it.
void expect_ended_in_time(const Ended& e, long limit_ms, std::string_view why) {
  using std::chrono::milliseconds;
  const milliseconds limit(limit_ms);
  EXPECT_GE(e.took, limit) << why;
  EXPECT_LT(e.took, limit + milliseconds(500) * test::kSanitizerSlowdown)
      << why << ": the exchange with " << limit_ms << " ms ended after " << e.took.count() << " ms";
}

// A bundle too large to parse within an exchange's time ends the exchange in its time, as
// one that got no answer. An exchange of the same bundle asked meanwhile waits for that parse
// no longer than its own time.
TEST_F(WarrantyLookupTest, AParseCountsTowardTheLookupsTime) {
  const std::string big = test::big_new_bundle("out of time", 20 * kMiB, certs_.ca_pem);
  const auto ended = post_at_once(server_.url(kPath), {{800, big}, {500, big}});
  for (const long limit : {800, 500}) {
    const Ended& e = ended[limit == 800 ? 0 : 1];
    EXPECT_EQ(e.result.stage, net::HttpsResult::Stage::no_answer) << e.result.diagnosis;
    EXPECT_NE(e.result.diagnosis.find("not parsed"), std::string::npos) << e.result.diagnosis;
    expect_ended_in_time(e, limit, "one bundle, two limits");
  }
}

// A look-up that waits for another's parse of its bundle ends at its own deadline, however
// far the other's lies.
TEST_F(WarrantyLookupTest, AWaitForAnothersParseEndsAtItsOwnDeadline) {
  WarrantyServiceDouble service(pending_for(0));
  service.install(server_.http());
  const std::string big = test::big_new_bundle("limits far apart", 30 * kMiB, certs_.ca_pem);
  const auto ended = post_at_once(server_.url(kPath), {{8000, big}, {1000, big}});
  const Ended& shorter = ended[1];
  EXPECT_EQ(shorter.result.stage, net::HttpsResult::Stage::no_answer) << shorter.result.diagnosis;
  EXPECT_NE(shorter.result.diagnosis.find("not parsed"), std::string::npos)
      << shorter.result.diagnosis;
  RecordProperty("shorter_ms", std::to_string(shorter.took.count()));
  expect_ended_in_time(shorter, 1000, "beside a parse with 8 s");
  EXPECT_LT(ended[0].took, std::chrono::milliseconds(8500) * test::kSanitizerSlowdown);
}

// Two hundred bundles no look-up has used, asked at once with 2 s each: however many are
// parsed at once, each look-up ends by its own deadline (answered, or out of time).
TEST_F(WarrantyLookupTest, ManyNewBundlesAtOnceKeepTheirDeadlines) {
  RawPeer peer(&certs_.server, [](RawPeer::Stream& s) {
    s.send("HTTP/1.1 200 OK\r\nContent-Length: 15\r\nConnection: close\r\n\r\n{\"status\":\"ok\"}");
  });
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
  setrlimit(RLIMIT_NOFILE, &files);
  std::vector<Asked> asked;
  for (int i = 0; i < 200; ++i) {
    asked.push_back({2000, "# new bundle " + std::to_string(i) + "\n" + roots_and(certs_)});
  }
  std::map<std::string, int> outcomes;
  std::chrono::milliseconds longest{0};
  for (const Ended& e : post_at_once(peer.url(kPath), std::move(asked))) {
    longest = std::max(longest, e.took);
    ++outcomes[e.result.stage == net::HttpsResult::Stage::answered ? "answered"
                                                                    : e.result.diagnosis];
  }
  RecordProperty("longest_ms", std::to_string(longest.count()));
  EXPECT_LT(longest, std::chrono::milliseconds(2500) * test::kSanitizerSlowdown)
      << "the last ended after " << longest.count() << " ms";
  for (const auto& [outcome, count] : outcomes) {
    // Answered, or ended by its deadline: in the parse, or in the exchange after it.
    EXPECT_TRUE(outcome == "answered" || outcome.find("not parsed") != std::string::npos ||
                outcome == "no end within 2000 ms")
        << count << " ended with " << outcome;
  }
}

// The highest resident size since the last reset_peak_kib(), in KiB.
long peak_kib() { return status_kib("VmHWM"); }
void reset_peak_kib() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Ten first look-ups at once of one large bundle, with 500 ms each: they end in their time,
// and the client copies the bundle's text for none of them (what it keeps of a bundle is its
// certificates).
TEST_F(WarrantyLookupTest, ALargeNewBundleIsNotCopiedForThoseThatWait) {
  const std::string big = test::big_new_bundle("ten at once", 40 * kMiB, certs_.ca_pem);
  std::vector<Asked> asked(10, Asked{500, big});
  reset_peak_kib();
  const long before = peak_kib();
  const auto ended = post_at_once(server_.url(kPath), std::move(asked));
  const long grown = peak_kib() - before;
  RecordProperty("peak_growth_kib", std::to_string(grown));
  std::chrono::milliseconds longest{0};
  for (const Ended& e : ended) {
    longest = std::max(longest, e.took);
    EXPECT_NE(e.result.diagnosis.find("not parsed"), std::string::npos) << e.result.diagnosis;
    expect_ended_in_time(e, 500, "ten at once");
  }
  RecordProperty("longest_ms", std::to_string(longest.count()));
  // AddressSanitizer keeps freed memory aside for a while, the requests' copies among it.
  if (!test::kUnderAddressSanitizer) {
    EXPECT_LT(grown, 20 * 1024) << "the peak grew by " << grown << " KiB";
  }
}

// A hundred look-ups at once on a bundle used for the first time: each verifies the server
// against the one store while the others do. (Under ThreadSanitizer this is the run that
// shows whether an exchange writes into the shared certificates.)
TEST_F(WarrantyLookupTest, ManyLookupsShareANewBundle) {
  constexpr int kLookups = 100;
  WarrantyServiceDouble service(pending_for(0));
  service.install(server_.http());
  const WarrantyEndpoint endpoint{server_.url(kPath), "# shared\n" + roots_and(certs_), 12000};
  EXPECT_EQ(ask_at_once(kLookups, endpoint),
            (std::map<std::string, int>{{"the record", kLookups}}));
}

// A bundle that trusts nothing ends the exchange before it connects, and says it was the
// bundle; a sound one beside them answers.
TEST(HttpsPost, ABundleThatLoadsNothingIsSaidToBeOne) {
  const auto& certs = shared_test_certificates();
  std::string damaged = certs.ca_pem;
  const std::size_t middle = damaged.find('\n', damaged.size() / 2) + 1;
  damaged.replace(middle, 4, "!*!*");
  struct Case {
    std::string_view why;
    std::string pem;
    bool answers;
  };
  const Case cases[] = {
      {"an empty bundle", "", false},
      {"a bundle that is not PEM", "these are no certificates\n", false},
      {"a bundle with a damaged block", damaged, false},
      {"the sound bundle", certs.ca_pem, true},
  };
  for (const auto& c : cases) {
    // The sound bundle's server answers the record; the others are a port that counts the
    // connections it is asked for.
    LoopbackServer server(&certs.server);
    server.http().Post(kPath, [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status":"ok"})", "application/json");
    });
    std::atomic<int> connections = 0;
    testing::LoopbackListener counter([&](int) { ++connections; });
    const std::string url =
        c.answers ? server.url(kPath) : "https://127.0.0.1:" + std::to_string(counter.port()) + kPath;
    net::HttpsRequest request;
    request.url = url;
    request.ca_bundle_pem = c.pem;
    request.timeout_ms = 10000;
    std::promise<net::HttpsResult> result;
    net::post(request, [&](net::HttpsResult r) { result.set_value(std::move(r)); });
    const auto r = result.get_future().get();
    if (c.answers) {
      EXPECT_EQ(r.stage, net::HttpsResult::Stage::answered) << c.why << ": " << r.diagnosis;
      EXPECT_EQ(r.body, R"({"status":"ok"})") << c.why;
      continue;
    }
    EXPECT_EQ(r.stage, net::HttpsResult::Stage::no_answer) << c.why;
    EXPECT_NE(r.diagnosis.find("bundle"), std::string::npos) << c.why << ": " << r.diagnosis;
    EXPECT_EQ(connections, 0) << c.why << ": connected";
    auto o = lookup({"ABCDEFGH1234", kClient, {}}, {url, c.pem, 10000});
    EXPECT_EQ(text_of(o), "error: " + std::string(kNoService)) << c.why;
  }
}

TEST(ProxyFromEnvironment, DocumentedOrderEmptyAsUnsetNoneForCgi) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    net::ProxySettings expected;
  };
  const Case cases[] = {
      {{}, {"", ""}},
      {{{"HTTPS_PROXY", "A"}, {"https_proxy", "a"}}, {"A", ""}},
      {{{"https_proxy", "a"}}, {"a", ""}},
      {{{"ALL_PROXY", "B"}, {"all_proxy", "b"}}, {"B", ""}},
      {{{"all_proxy", "b"}}, {"b", ""}},
      {{{"https_proxy", "a"}, {"ALL_PROXY", "B"}, {"all_proxy", "b"}}, {"a", ""}},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", "a"}}, {"a", ""}},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", ""}, {"ALL_PROXY", ""}, {"all_proxy", "b"}},
       {"b", ""}},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", ""}, {"ALL_PROXY", ""}, {"all_proxy", ""}}, {"", ""}},
      {{{"HTTP_PROXY", "h"}, {"http_proxy", "h"}}, {"", ""}},
      {{{"HTTPS_PROXY", "A"}, {"NO_PROXY", "X"}, {"no_proxy", "x"}}, {"A", "X"}},
      {{{"HTTPS_PROXY", "A"}, {"no_proxy", "x"}}, {"A", "x"}},
      {{{"HTTPS_PROXY", "A"}, {"NO_PROXY", ""}, {"no_proxy", "x"}}, {"A", "x"}},
      {{{"HTTPS_PROXY", "A"}, {"NO_PROXY", "X"}, {"REQUEST_METHOD", "GET"}}, {"", ""}},
      {{{"ALL_PROXY", "B"}, {"REQUEST_METHOD", ""}}, {"", ""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    const auto got = net::proxy_from_environment([&](const char* name) -> const char* {
      asked.emplace_back(name);
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    std::string described;
    for (const auto& [name, value] : c.env) described += name + "=" + value + " ";
    EXPECT_EQ(got, c.expected) << described << "-> '" << got.proxy << "' / '" << got.no_proxy
                               << "'";
    EXPECT_EQ(asked.front(), "REQUEST_METHOD") << described;
  }
}

TEST_F(WarrantyLookupTest, AWaitingLookupHoldsUpNoOther) {
  LoopbackServer slow(&certs_.server);
  slow.http().Post(kPath, [&](const httplib::Request&, httplib::Response&) { slow.hold(); });
  WarrantyServiceDouble service(pending_for(0));
  service.install(server_.http());

  auto stalled = std::make_shared<std::promise<Outcome>>();
  auto stalled_future = stalled->get_future();
  const auto start = std::chrono::steady_clock::now();
  lookup_warranty({"ABCDEFGH1234", kClient, {}}, {slow.url(kPath), certs_.ca_pem, 20000},
                  [stalled](Outcome o) { stalled->set_value(o); });
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ask()) << i;
  EXPECT_EQ(stalled_future.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the stalled look-up ended after "
      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
             .count()
      << " ms";
  slow.release();
  // Released, the server answers 200 with no body at all.
  EXPECT_EQ(text_of(stalled_future.get()), "error: " + std::string(kUnreadable));
}

// Sends `head`, then `block` over and over until `total` bytes of it are sent or the
// stream fails.
void flood(RawPeer::Stream& s, std::string_view head, const std::string& block,
           std::size_t total) {
  if (!s.send(head)) return;
  for (std::size_t sent = 0; sent < total && s.send(block); sent += block.size()) {
  }
}

// Peers that libcurl would let store, or loop on, what they send: each look-up ends by its
// own bounds and deadline, whatever the peer does, and a look-up asked beside it is not
// held up. The proxy rows reach the service through a plain-text proxy that never tunnels.
TEST_F(WarrantyLookupTest, HostilePeersAreBoundedAndHoldUpNoOther) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  WarrantyServiceDouble service(pending_for(0));
  service.install(server_.http());
  ASSERT_TRUE(ask());  // TLS, libcurl and the runtime are set up before memory is measured
  const std::string chunked =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
      "f\r\n{\"status\":\"ok\"}\r\n";
  const std::string refusal =
      "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n";
  constexpr std::size_t kEndless = std::size_t(1) << 40;  // the peer's lifetime ends it first
  struct Case {
    std::string_view why;
    bool proxy;
    RawPeer::Writer writer;
    std::string_view expected;
    milliseconds earliest, latest;
  };
  const Case cases[] = {
      {"100 MB of trailer lines", false,
       [&](RawPeer::Stream& s) { flood(s, chunked + "0\r\n", repeated("a:b\r\n"), 100'000'000); },
       kUnreadable, milliseconds(0), milliseconds(1000)},
      {"40 MB of folded trailer lines", false,
       [&](RawPeer::Stream& s) { flood(s, chunked + "0\r\na:b\r\n", repeated(" b\r\n"), 40'000'000); },
       kUnreadable, milliseconds(0), milliseconds(1000)},
      {"endless header lines", false,
       [&](RawPeer::Stream& s) { flood(s, "HTTP/1.1 200 OK\r\n", repeated("X-a: b\r\n"), kEndless); },
       kNoService, milliseconds(0), milliseconds(1000)},
      {"a chunk-size line with an endless extension", false,
       [&](RawPeer::Stream& s) { flood(s, chunked + "1;", repeated("x"), kEndless); },
       kUnreadable, milliseconds(11500), milliseconds(13000)},
      {"a proxy's 407 with a body streamed for 40 s", true,
       [&](RawPeer::Stream& s) {
         flood(s, refusal + "Content-Length: 1000000000000\r\n\r\n", repeated(" "), kEndless);
       },
       kNoService, milliseconds(0), milliseconds(1000)},
      {"a proxy's endless header lines", true,
       [&](RawPeer::Stream& s) { flood(s, refusal, repeated("X-a: b\r\n"), kEndless); },
       kNoService, milliseconds(0), milliseconds(1000)},
  };
  // Under a sanitizer every exchange, and the healthy one beside, takes longer.
  const milliseconds slack = milliseconds(1000) * (test::kSanitizerSlowdown - 1);
  for (const auto& c : cases) {
    RawPeer peer(c.proxy ? nullptr : &certs_.server, c.writer);
    const std::string url = c.proxy ? server_.url(kPath) : peer.url(kPath);
    auto hostile = std::make_shared<std::promise<std::pair<Outcome, Clock::time_point>>>();
    auto hostile_end = hostile->get_future();
    const long before = rss_kib();
    const auto asked = Clock::now();
    if (c.proxy) setenv("HTTPS_PROXY", peer.url("").c_str(), 1);
    lookup_warranty({"ABCDEFGH1234", kClient, {}}, {url, certs_.ca_pem, 12000},
                    [hostile](Outcome o) { hostile->set_value({o, Clock::now()}); });
    unsetenv("HTTPS_PROXY");

    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto healthy_asked = Clock::now();
    const auto healthy = ask();
    const auto healthy_took = Clock::now() - healthy_asked;
    EXPECT_TRUE(healthy) << c.why << ": " << text_of(healthy);
    EXPECT_LT(healthy_took, std::chrono::seconds(2) + slack)
        << c.why << ": the look-up beside it took "
        << std::chrono::duration_cast<milliseconds>(healthy_took).count() << " ms";

    ASSERT_EQ(hostile_end.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.why;
    const auto [outcome, ended] = hostile_end.get();
    const auto took = std::chrono::duration_cast<milliseconds>(ended - asked);
    EXPECT_EQ(text_of(outcome), "error: " + std::string(c.expected)) << c.why;
    EXPECT_GE(took, c.earliest) << c.why;
    EXPECT_LE(took, c.latest + slack) << c.why;
    const long grown = rss_kib() - before;
    // Not under AddressSanitizer, which keeps freed memory aside (its quarantine).
    if (!test::kUnderAddressSanitizer) {
      EXPECT_LT(grown, 64 * 1024) << c.why << ": grew by " << grown << " KiB";
    }
  }
}

TEST(HttpsPost, NoBoundTurnsUpsideDown) {
  const auto& certs = shared_test_certificates();
  LoopbackServer server(&certs.server);
  server.http().Post(kPath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"status":"ok"})", "application/json");
  });
  net::HttpsRequest request;
  request.url = server.url(kPath);
  request.ca_bundle_pem = certs.ca_pem;
  request.timeout_ms = 10000;
  request.max_body_bytes = SIZE_MAX;
  request.max_header_bytes = SIZE_MAX;
  std::promise<net::HttpsResult> result;
  net::post(request, [&](net::HttpsResult r) { result.set_value(std::move(r)); });
  const auto r = result.get_future().get();
  EXPECT_EQ(r.stage, net::HttpsResult::Stage::answered) << r.diagnosis;
  EXPECT_EQ(r.body, R"({"status":"ok"})");
}

// The answer of a look-up whose exchange ran while the runtime has no worker to take it
// is handed back from the exchange's own thread.
TEST(WarrantyLookupRuntime, AnAnswerWithoutAWorkerIsHandedBackAllTheSame) {
  if (!test::kThreadRoomCanBeTaken) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  // A child of its own, with a runtime of its own made where no thread can start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::SilentListener silent;
        auto answered = std::make_shared<std::promise<Outcome>>();
        auto answer = answered->get_future();
        lookup_warranty({"ABCDEFGH1234", kClient, {}},
                        {silent.url(kPath), shared_test_certificates().ca_pem, 1500},
                        [answered](Outcome o) { answered->set_value(std::move(o)); });
        // The exchange waits in its handshake, its thread started, when the room goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!test::leave_no_room_for_threads()) std::_Exit(2);
        if (shell::Runtime::shared().spawn([] {})) std::_Exit(3);  // the runtime has no worker
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) std::_Exit(4);
        std::_Exit(text_of(answer.get()) == "error: " + std::string(kNoService) ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

// The whole path the page's call takes: the dispatcher's task reads the arguments, the
// look-up goes to the server, the answer comes back as the record's JSON or the text.
TEST_F(WarrantyLookupTest, ThroughTheDispatcher) {
  struct NoDevices final : platform::DeviceQuery {
    std::expected<platform::QueryOutput, std::string> run() override {
      return platform::QueryOutput{};
    }
  } devices;
  shell::Runtime runtime(2);
  const Commands commands{devices, [] { return std::unique_ptr<platform::ControllerSlots>(); },
                          endpoint(), runtime};
  WarrantyServiceDouble service(pending_for(1));
  service.install(server_.http());
  auto call = [&](shell::Json args) {
    auto promise = std::make_shared<std::promise<shell::Answer>>();
    auto future = promise->get_future();
    shell::PageCall page_call{
        "lookup_warranty", std::move(args),
        shell::Responder([promise](shell::Answer a) { promise->set_value(a); })};
    EXPECT_TRUE(dispatch_call(std::move(page_call), commands));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
  };

  const auto pending = call({{"serial", "abcdefgh1234"}, {"clientId", kClient}});
  EXPECT_EQ(pending.kind, shell::Answer::Kind::value);
  EXPECT_EQ(pending.payload.rfind(R"({"status":"pending","serial":"ABCDEFGH1234",)", 0), 0u)
      << pending.payload;
  const auto found = call({{"serial", "ABCDEFGH1234"}, {"clientId", kClient}, {"poll", true}});
  EXPECT_EQ(found.kind, shell::Answer::Kind::value);
  auto record = deserialize_warranty_lookup(found.payload);
  ASSERT_TRUE(record) << found.payload;
  EXPECT_EQ(record->status, "found");
  EXPECT_EQ(serialize_warranty_lookup(*record), found.payload);
  ASSERT_EQ(service.seen().size(), 2u);
  EXPECT_NE(service.seen()[0].body.find(R"("poll":false)"), std::string::npos);
  EXPECT_NE(service.seen()[1].body.find(R"("poll":true)"), std::string::npos);

  const auto refused = call({{"serial", "ABCD_1234"}, {"clientId", kClient}});
  EXPECT_EQ(refused.kind, shell::Answer::Kind::error);
  EXPECT_EQ(refused.payload, "序列号格式不正确");
  EXPECT_EQ(service.seen().size(), 2u);
}

TEST(WarrantyRequestBody, KeysInByteOrderCompact) {
  EXPECT_EQ(warranty_request_body("ABCDEFGH1234", "client\"\x01/é", false),
            R"({"clientId":"client\"\u0001/é","poll":false,"serial":"ABCDEFGH1234"})");
  EXPECT_EQ(warranty_request_body("S", "C", true), R"({"clientId":"C","poll":true,"serial":"S"})");
}

TEST(WarrantyEndpointDefault, BuildsHostAndRoots) {
  const auto e = default_warranty_endpoint();
  EXPECT_EQ(e.url, std::string("https://") + TESSALY_WARRANTY_HOST_FOR_TESTS + "/api/v1/warranty");
  EXPECT_EQ(e.timeout_ms, 12000);
  EXPECT_EQ(e.ca_bundle_pem, testing::read_file(TESSALY_CA_BUNDLE_FOR_TESTS));
}

}  // namespace
}  // namespace tessaly
