/*
 * Checks each request body against the warranty contract and keeps a history for each serial under
 * one mutex: a look-up count, the set of client ids and the first look-up time. install()
 * registers a POST handler that logs the request, minus the connection details httplib files as
 * headers, then replies with answer(). answer() may also be called without a server. A valid
 * request counts against its serial and gets a 200 with a serialized WarrantyLookup, pending or
 * finished by that count.
 */
#include "warranty_service_double.hpp"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "lib/warranty_record.hpp"

namespace tessaly::testing {
namespace {

std::pair<int, std::string> refused(std::string why) {
  return {400, nlohmann::json{{"error", std::move(why)}}.dump()};
}

bool connection_detail(const std::string& name) {
  // httplib files the peer's and its own address among the request headers.
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

}  // namespace

WarrantyServiceDouble::WarrantyServiceDouble(Options options) : options_(std::move(options)) {}

std::string WarrantyServiceDouble::now() const {
  // An injected clock makes timestamps predictable; otherwise UTC time is formatted to whole
  // seconds.
  if (options_.clock) return options_.clock();
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void WarrantyServiceDouble::install(httplib::Server& server, const std::string& path) {
  server.Post(path, [this](const httplib::Request& req, httplib::Response& res) {
    Seen seen{req.method, req.path, {}, req.body};
    for (const auto& [name, value] : req.headers) {
      if (!connection_detail(name)) seen.headers.emplace_back(name, value);
    }
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(std::move(seen));
    }
    auto [status, body] = answer(req.body);
    res.status = status;
    res.set_content(body, "application/json");
  });
}

std::pair<int, std::string> WarrantyServiceDouble::answer(std::string_view request_body) {
  // With exceptions off, unparsable input yields a discarded value that fails is_object(), so bad
  // JSON draws a 400 rather than a throw.
  const auto request = nlohmann::json::parse(request_body, nullptr, /*allow_exceptions=*/false);
  if (!request.is_object()) return refused("the body is no JSON object");
  const auto client = request.find("clientId");
  const auto serial = request.find("serial");
  const auto poll = request.find("poll");
  if (client == request.end() || !client->is_string()) return refused("clientId");
  const auto& client_id = client->get_ref<const std::string&>();
  // For example, a 15-character id is refused; one of 16 to 100 characters passes.
  if (client_id.size() < 16 || client_id.size() > 100) return refused("clientId length");
  if (serial == request.end() || !serial->is_string() ||
      serial->get_ref<const std::string&>().empty()) {
    return refused("serial");
  }
  if (poll == request.end() || !poll->is_boolean()) return refused("poll");

  const std::string& key = serial->get_ref<const std::string&>();
  const std::string time = now();
  WarrantyLookup record;
  {
    std::lock_guard lock(mutex_);
    History& h = serials_[key];
    // Post-increment: only the first look-up sees 0 and stamps the time. Repeated client ids leave
    // the set's size unchanged.
    if (h.lookups++ == 0) h.first_seen_at = time;
    h.clients.insert(client_id);
    record.serial = key;
    record.first_seen_at = h.first_seen_at;
    record.check_count = h.lookups;
    record.unique_clients = h.clients.size();
    // With the default pending_lookups of 1, look-up 1 is pending and look-up 2 onward finished; 0
    // makes even the first finished.
    if (h.lookups <= options_.pending_lookups) {
      record.status = "pending";
      record.message = "正在向官方查询，请稍候";
    } else {
      record.status = "found";
      record.model = "Xbox Wireless Controller";
      record.warranty_state = "active";
      record.warranty_end = options_.warranty_end;
      record.last_checked_at = time;
      // The flag is set after reading, so only the first finished answer for a serial gets the
      // non-cache source.
      record.source = h.answered_finished ? "cache" : "microsoft";
      h.answered_finished = true;
    }
  }
  return {200, serialize_warranty_lookup(record)};
}

std::vector<WarrantyServiceDouble::Seen> WarrantyServiceDouble::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

}  // namespace tessaly::testing
