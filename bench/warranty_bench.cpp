// The warranty record's reader and writer on a typical finished answer, and one whole
// look-up against a TLS server on loopback (new connection and handshake every time).
#include <benchmark/benchmark.h>

#include <future>

#include "lib/warranty_lookup.hpp"
#include "lib/warranty_record.hpp"
#include "warranty_certs.hpp"
#include "warranty_service_double.hpp"
#include "warranty_tls_server.hpp"

namespace {

using namespace tessaly;

const std::string kFinished =
    R"({"status":"found","serial":"ABCDEFGH1234","model":"Xbox Wireless Controller",)"
    R"("warrantyState":"active","warrantyEnd":"2027-06-30","firstSeenAt":"2026-11-02T08:15:00Z",)"
    R"("lastCheckedAt":"2026-12-15T10:00:00Z","checkCount":7,"uniqueClients":2,)"
    R"("source":"microsoft","message":null})";

void BM_ReadFinishedRecord(benchmark::State& state) {
  for (auto _ : state) {
    auto record = deserialize_warranty_lookup(kFinished);
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFinished.size()));
}
BENCHMARK(BM_ReadFinishedRecord);

void BM_WriteFinishedRecord(benchmark::State& state) {
  const WarrantyLookup record = *deserialize_warranty_lookup(kFinished);
  for (auto _ : state) {
    std::string out = serialize_warranty_lookup(record);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WriteFinishedRecord);

// Argument 0: only the test authority is trusted; 1: the built-in roots with it, as many
// certificates as the program parses for every look-up.
void BM_LookupLoopback(benchmark::State& state) {
  const auto& certs = testing::shared_test_certificates();
  testing::LoopbackServer server(&certs.server);
  testing::WarrantyServiceDouble service;
  service.install(server.http());
  std::string roots = certs.ca_pem;
  if (state.range(0) == 1) roots = default_warranty_endpoint().ca_bundle_pem + "\n" + roots;
  const WarrantyEndpoint endpoint{server.url("/api/v1/warranty"), roots, 12000};
  for (auto _ : state) {
    std::promise<bool> answered;
    lookup_warranty(
        {"ABCDEFGH1234", "0f5c2a9e-7d41-4b8e-9a1c-3e6f8b2d4c70", true}, endpoint,
        [&](std::expected<WarrantyLookup, std::string> r) { answered.set_value(r.has_value()); });
    if (!answered.get_future().get()) {
      state.SkipWithError("look-up failed");
      break;
    }
  }
}
BENCHMARK(BM_LookupLoopback)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

}  // namespace
