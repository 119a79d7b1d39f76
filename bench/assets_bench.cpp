// Decoding a page file per request, and the asset-table generator's run time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "shell/asset_table.hpp"
#include "tools/asset_gen/generate.hpp"

namespace {
namespace fs = std::filesystem;

// Minified-script-like text: identifiers, keywords and punctuation drawn at random, which
// compresses to about a quarter, as the page's script bundle does.
std::string script_text(std::size_t size, unsigned seed) {
  // A word is drawn uniformly from these 27 entries. The entries include keywords, operators,
  // brackets and single digits.
  static const char* kWords[] = {"function", "return", "const", "let",  "this", "null", "=>",
                                 "new",      "if(",    "else",  "for(", "){",   "}",    ";",
                                 ",",        ".",      "=",     "===",  "&&",   "||",   "(",
                                 ")",        "[",      "]",     "0",    "1",    "!0"};
  // The seed is fixed, so each size and seed pair always gives the same text. That keeps the
  // benchmark input the same from run to run.
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < size) {
    // About one draw in three adds a random lowercase identifier of 1 to 6 letters. The other
    // draws add a word from the list.
    if (rng() % 3 == 0) {
      const int n = 1 + static_cast<int>(rng() % 6);
      for (int i = 0; i < n; ++i) out += static_cast<char>('a' + rng() % 26);
    } else {
      out += kWords[rng() % std::size(kWords)];
    }
  }
  // The last piece can run past the size, so the text is trimmed to exactly size bytes.
  out.resize(size);
  return out;
}

// mkdtemp replaces the XXXXXX in place to make a unique directory. The destructor removes the
// whole tree that the benchmark wrote into it.
struct Dir {
  fs::path path;
  Dir() {
    std::string tmpl = (fs::temp_directory_path() / "assets-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~Dir() { fs::remove_all(path); }
  void write(const std::string& rel, const std::string& content) const {
    fs::create_directories((path / rel).parent_path());
    std::ofstream(path / rel, std::ios::binary) << content;
  }
};

// The table is generated from the directory's files, and an error skips the benchmark with the
// generator's message. g and storage are declared before provider, so they are destroyed after it.
// stored_bytes is the listed stream's size and decoded_bytes is the size of what lookup returns.
// Throughput is counted in decoded bytes, and both stay 0 if the key is absent.
void lookup(benchmark::State& state, const fs::path& dir, const std::string& key) {
  auto g = tessaly::tools::generate(dir);
  if (!g) {
    state.SkipWithError(g.error().c_str());
    return;
  }
  tessaly::tools::TableStorage storage;
  const tessaly::shell::TableAssetProvider provider(tessaly::tools::table_over(*g, storage));
  std::size_t decoded = 0, stored = 0;
  for (const auto& [path, stream] : provider.list_assets())
    if (path == key) stored = stream.size();
  for (auto _ : state) {
    auto bytes = provider.lookup_asset(key);
    decoded = bytes ? bytes->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded));
  state.counters["decoded_bytes"] = static_cast<double>(decoded);
  state.counters["stored_bytes"] = static_cast<double>(stored);
}

void BM_LookupAsset_800KBScript(benchmark::State& state) {
  Dir dir;
  dir.write("index.html", "<!doctype html><p>x</p>");
  // 817096 bytes of script-like text from seed 1, put under assets/. The lookup key has a leading
  // slash.
  dir.write("assets/index.js", script_text(817096, 1));
  lookup(state, dir.path, "/assets/index.js");
}
BENCHMARK(BM_LookupAsset_800KBScript)->Unit(benchmark::kMillisecond);

// The page's own script bundle, when the build has produced one.
void BM_LookupAsset_PageBundle(benchmark::State& state) {
  const fs::path assets = fs::path(TESSALY_DIST_DIR) / "assets";
  std::error_code ec;
  // Passing an error_code means a missing or unreadable folder just gives an empty listing, which
  // leads to the skip below. When the folder exists, the first .js found in directory order is the
  // one measured.
  for (const auto& e : fs::directory_iterator(assets, ec)) {
    if (e.path().extension() == ".js") {
      lookup(state, TESSALY_DIST_DIR, "/assets/" + e.path().filename().string());
      return;
    }
  }
  state.SkipWithError("no page build in " TESSALY_DIST_DIR);
}
BENCHMARK(BM_LookupAsset_PageBundle)->Unit(benchmark::kMillisecond);

void BM_Generator_100Files(benchmark::State& state) {
  Dir dir;
  dir.write("index.html", "<!doctype html><script type=\"module\" src=\"/assets/f0.js\"></script>");
  // Builds 99 more files, f1 to f99. Every fourth index (4, 8, …, 96) is a .css file, so there are
  // 24 stylesheets and 75 scripts. Their sizes grow from 2300 bytes for f1 to 31700 bytes for f99.
  for (int i = 1; i < 100; ++i)
    dir.write("assets/f" + std::to_string(i) + (i % 4 == 0 ? ".css" : ".js"),
              script_text(2000 + 300 * static_cast<std::size_t>(i), static_cast<unsigned>(i)));
  for (auto _ : state) {
    auto g = tessaly::tools::generate(dir.path);
    if (!g) {
      state.SkipWithError(g.error().c_str());
      return;
    }
    // Each iteration runs generation and source emission on the same tree. The emitted text is
    // thrown away and only timed.
    benchmark::DoNotOptimize(tessaly::tools::emit_source(*g, "t::f", "x.hpp"));
  }
}
// Only three iterations run, because each one generates the full table for 100 files.
BENCHMARK(BM_Generator_100Files)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
