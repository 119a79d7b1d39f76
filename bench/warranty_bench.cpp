// The warranty record's reader and writer on a typical finished answer, and whole
// look-ups against a TLS server on loopback (new connection and handshake every time),
// with the CPU they cost.
#include <benchmark/benchmark.h>

#include <time.h>

#include <future>
#include <string>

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

// The CPU time of the whole process (the exchange's thread and the server's), in ms.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A TLS server on loopback with the service stand-in, and the endpoint that reaches it
// trusting only the test authority or, as the program does, the built-in roots as well.
struct Loopback {
  Loopback() : server(&certs.server) { service.install(server.http()); }
  WarrantyEndpoint endpoint(bool builtin_roots) const {
    std::string roots = certs.ca_pem;
    if (builtin_roots) roots = default_warranty_endpoint().ca_bundle_pem + "\n" + roots;
    return {server.url("/api/v1/warranty"), roots, 12000};
  }
  const testing::TestCertificates& certs = testing::shared_test_certificates();
  testing::LoopbackServer server;
  testing::WarrantyServiceDouble service;
};

// One whole look-up; false when it failed.
bool look_up(const WarrantyEndpoint& endpoint) {
  std::promise<bool> answered;
  lookup_warranty(
      {"ABCDEFGH1234", "0f5c2a9e-7d41-4b8e-9a1c-3e6f8b2d4c70", true}, endpoint,
      [&](std::expected<WarrantyLookup, std::string> r) { answered.set_value(r.has_value()); });
  return answered.get_future().get();
}

// Argument 0: only the test authority is trusted; 1: the built-in roots with it, as the
// program trusts them. cpu_ms: the process's CPU time per look-up.
void BM_LookupLoopback(benchmark::State& state) {
  Loopback loopback;
  const WarrantyEndpoint endpoint = loopback.endpoint(state.range(0) == 1);
  double cpu = 0;
  for (auto _ : state) {
    const double before = process_cpu_ms();
    if (!look_up(endpoint)) {
      state.SkipWithError("look-up failed");
      break;
    }
    cpu += process_cpu_ms() - before;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LookupLoopback)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

// The two side by side in one run: per iteration one look-up of each, alternating.
// cpu_ratio is the CPU a look-up costs with the built-in roots over the one it costs with
// one authority; the built-in bundle is parsed once per process, so it stays near 1.
void BM_BuiltinRootsCpuCost(benchmark::State& state) {
  Loopback loopback;
  const WarrantyEndpoint one = loopback.endpoint(false);
  const WarrantyEndpoint builtin = loopback.endpoint(true);
  double cpu_one = 0;
  double cpu_builtin = 0;
  for (auto _ : state) {
    double before = process_cpu_ms();
    const bool ok_one = look_up(one);
    cpu_one += process_cpu_ms() - before;
    before = process_cpu_ms();
    const bool ok_builtin = look_up(builtin);
    cpu_builtin += process_cpu_ms() - before;
    if (!ok_one || !ok_builtin) {
      state.SkipWithError("look-up failed");
      break;
    }
  }
  using benchmark::Counter;
  state.counters["cpu_one_ms"] = Counter(cpu_one, Counter::kAvgIterations);
  state.counters["cpu_builtin_ms"] = Counter(cpu_builtin, Counter::kAvgIterations);
  state.counters["cpu_ratio"] = cpu_one > 0 ? cpu_builtin / cpu_one : 0;
}
BENCHMARK(BM_BuiltinRootsCpuCost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace
