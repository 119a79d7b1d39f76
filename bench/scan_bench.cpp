// The scan's own cost: parsing a long listing, and one scan of a tree of 20 devices
// through the sysfs query.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/scan.hpp"
#include "platform/linux/sysfs_device_query.hpp"

namespace {

namespace fs = std::filesystem;

// 1,000 lines: a known pad with a hexadecimal serial, its interface entry, a pad with a plain
// serial and a device of another product, over and over, with CR LF line ends.
std::string listing() {
  std::string out;
  const char* lines[] = {
      "Xbox Wireless Controller\tUSB\\VID_045E&PID_0B12\\303132333435363738394142\r\n",
      "Xbox Wireless Controller\tUSB\\VID_045E&PID_0B12&MI_00\\7&1A2B3C4D&0&0000\r\n",
      "Xbox Elite Wireless Controller Series 2\tUSB\\VID_045E&PID_0B00\\ABCD-1234-EFGH\r\n",
      "Xbox 360 Controller\tUSB\\VID_045E&PID_028E\\ABCDEFGHIJKL\r\n",
  };
  for (int i = 0; i < 1000; ++i) out += lines[i % 4];
  return out;
}

void BM_ParsePnpOutput1000Lines(benchmark::State& state) {
  const std::string output = listing();
  for (auto _ : state) {
    auto records = tessaly::parse_pnp_output(output);
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}
BENCHMARK(BM_ParsePnpOutput1000Lines);

class Tree {
 public:
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "tessaly-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    for (int i = 0; i < 20; ++i) {
      const fs::path device = root_ / ("1-" + std::to_string(i + 1));
      fs::create_directories(device);
      const bool ours = i % 2 == 0;
      write(device / "idVendor", ours ? "045e" : "046d");
      write(device / "idProduct", ours ? "0b12" : "c52b");
      write(device / "product", ours ? "Xbox Wireless Controller" : "USB Receiver");
      write(device / "serial", "3031323334353637383941" + std::to_string(40 + i % 10));
      fs::create_directories(root_ / ("1-" + std::to_string(i + 1) + ":1.0"));
    }
  }
  ~Tree() { fs::remove_all(root_); }
  std::string root() const { return root_.string(); }

 private:
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text << '\n';
  }
  fs::path root_;
};

void BM_ScanTreeOf20Devices(benchmark::State& state) {
  Tree tree;
  tessaly::platform::SysfsDeviceQuery query(tree.root());
  for (auto _ : state) {
    auto result = tessaly::scan_controllers(query);
    if (!result || result->size() != 10) state.SkipWithError("unexpected scan result");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ScanTreeOf20Devices);

}  // namespace
