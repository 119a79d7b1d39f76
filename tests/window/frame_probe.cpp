// The program's start-up with one addition: a script that the shell runs in the page before
// the page's own (the fake pad and the frame-time probe that page/bench/window-probe-script.mjs
// writes), whose report, the command "frame_probe_report", goes to standard output as
// "REPORT <json>"; every other call goes to invoke_handler. Used by measure_frames.sh; the
// program itself has no such script.
//   frame_probe <script.js>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/startup.hpp"
#include "lib/dispatch.hpp"
#include "shell/plugin.hpp"

namespace {

using tessaly::shell::PageCall;

// Offers its one script to every page and no command.
class ScriptPlugin final : public tessaly::shell::Plugin {
 public:
  explicit ScriptPlugin(std::string script) : script_(std::move(script)) {}
  std::string_view name() const override { return "frame_probe"; }
  std::vector<std::string> page_scripts() const override { return {script_}; }
  bool handle(std::string_view, const tessaly::shell::CallBody&, const tessaly::shell::AccessGrant&,
              tessaly::shell::Responder&) override {
    return false;
  }

 private:
  std::string script_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_probe <script.js>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "frame_probe: cannot read %s\n", argv[1]);
    return 2;
  }
  auto seams = tessaly::default_startup_seams();
  seams.make_builder = [make = seams.make_builder, script] {
    tessaly::shell::Builder builder = make();
    builder.plugin(std::make_unique<ScriptPlugin>(script));
    return builder;
  };
  seams.handler = [](PageCall&& call) {
    if (call.command != "frame_probe_report") return tessaly::invoke_handler(std::move(call));
    const auto* json = std::get_if<tessaly::shell::Json>(&call.body);
    std::printf("REPORT %s\n", json ? json->dump().c_str() : "null");
    std::fflush(stdout);
    call.responder.resolve("null");
    return true;
  };
  return tessaly::start_routine([&] { tessaly::run(seams); });
}
