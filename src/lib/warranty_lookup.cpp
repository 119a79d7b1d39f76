#include "lib/warranty_lookup.hpp"

#include <map>
#include <utility>

#include "lib/serial.hpp"
#include "net/http_client.hpp"
#include "shell/runtime.hpp"

namespace tessaly {

// The root certificates of the build machine's bundle, compiled in so that the program
// never reads a certificate store at run time (generated at build time).
extern const char kBuiltinRootCertificates[];
extern const std::size_t kBuiltinRootCertificatesSize;

namespace {

constexpr long kTimeLimitMs = 12000;
constexpr long kMaxRedirects = 10;
// A record is a few hundred bytes; an answer past 1 MiB is no record, and reading it whole
// would let the service grow this process without bound.
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// The same for the status line, headers and trailers of an answer, and for a proxy's answer
// to CONNECT: real services send a few hundred bytes.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kClientIdMin = 16;
constexpr std::size_t kClientIdMax = 100;

using Outcome = std::expected<WarrantyLookup, std::string>;

Outcome error(std::string text) { return std::unexpected(std::move(text)); }

Outcome interpret(net::HttpsResult result) {
  using Stage = net::HttpsResult::Stage;
  if (result.stage == Stage::no_answer) return error("保修查询服务暂未连接");
  if (result.stage == Stage::incomplete) return error("保修服务返回了无法识别的结果");
  if (result.status < 200 || result.status > 299) {
    return error("保修查询失败（" + std::to_string(result.status) + "）");
  }
  auto record = deserialize_warranty_lookup(result.body);
  if (!record) return error("保修服务返回了无法识别的结果");
  return std::move(*record);
}

}  // namespace

WarrantyEndpoint default_warranty_endpoint() {
  return {std::string("https://") + TESSALY_WARRANTY_HOST + "/api/v1/warranty",
          std::string(kBuiltinRootCertificates, kBuiltinRootCertificatesSize), kTimeLimitMs};
}

std::string warranty_request_body(std::string_view serial, std::string_view client_id, bool poll) {
  // Members go in as the command has them and come out in the byte order of their keys.
  std::map<std::string_view, std::string> members;
  append_json_string(members["serial"], serial);
  append_json_string(members["clientId"], client_id);
  members["poll"] = poll ? "true" : "false";
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    append_json_string(out, key);
    out += ':';
    out += value;
  }
  out += '}';
  return out;
}

void lookup_warranty(LookupArgs args, const WarrantyEndpoint& endpoint,
                     std::function<void(Outcome)> done) {
  auto serial = normalize_serial(args.serial);
  if (!serial) return done(error("序列号格式不正确"));
  if (args.client_id.size() < kClientIdMin || args.client_id.size() > kClientIdMax) {
    return done(error("客户端标识无效"));
  }

  net::HttpsRequest request;
  request.url = endpoint.url;
  request.headers = {"accept: */*", "content-type: application/json"};
  request.body = warranty_request_body(*serial, args.client_id, args.poll.value_or(false));
  request.ca_bundle_pem = endpoint.ca_bundle_pem;
  request.timeout_ms = endpoint.timeout_ms;
  request.max_redirects = kMaxRedirects;
  request.max_body_bytes = kMaxBodyBytes;
  request.max_header_bytes = kMaxHeaderBytes;
  net::post(std::move(request), [done = std::move(done)](net::HttpsResult result) mutable {
    // While the process exits, the answer is given here, within the client's exit handler,
    // while what the caller made before its first look-up is still there.
    if (net::process_exiting()) return done(interpret(std::move(result)));
    // Otherwise off the exchange's thread before the record is read and the caller hears
    // of it, unless the runtime has no worker to take it.
    shell::Runtime::shared().spawn_or_run(
        [done = std::move(done), result = std::move(result)]() mutable {
          done(interpret(std::move(result)));
        });
  });
}

}  // namespace tessaly
