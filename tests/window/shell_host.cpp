// A test program: the real shell (WebKitGTK backend, bridge, access check, opener plug-in)
// showing a test page from its own asset table, with test commands beside the program's.
//
//   echo          answers its arguments at once, on the UI thread
//   echo_later    answers its arguments from a runtime thread, after a short random wait
//   fail          rejects with its argument "text"
//   raw           answers the byte values of a raw body; rejects a JSON body
//   drop          takes the call and drops its responder unanswered
//   report        writes "REPORT <arguments>" to standard output
// Any other name goes to invoke_handler. Opened URLs are written as "OPEN <url>".
//
//   shell_host [page]   shows "index.html", or the page given (a path with an optional query)
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "app/context.hpp"
#include "lib/dispatch.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/opener.hpp"
#include "shell/runtime.hpp"

namespace tessaly::test {
shell::AssetTable shell_host_asset_table();
}

namespace {

using tessaly::shell::Json;
using tessaly::shell::PageCall;
using tessaly::shell::RawBody;

std::thread::id ui_thread;

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string args_text(const PageCall& call) {
  if (const auto* json = std::get_if<Json>(&call.body)) return json->dump();
  return "null";
}

bool handle(PageCall&& call) {
  if (std::this_thread::get_id() != ui_thread) {
    call.responder.reject("handler called off the UI thread");
    return true;
  }
  const std::string& command = call.command;
  if (command == "echo") {
    call.responder.resolve(args_text(call));
  } else if (command == "echo_later") {
    auto moved = std::make_shared<PageCall>(std::move(call));
    const bool started = tessaly::shell::Runtime::shared().spawn([moved] {
      thread_local std::minstd_rand random(std::random_device{}());
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
      if (std::this_thread::get_id() == ui_thread) {
        moved->responder.reject("answered on the UI thread");
        return;
      }
      moved->responder.resolve(args_text(*moved));
    });
    if (!started) moved->responder.reject("no worker thread");
  } else if (command == "fail") {
    const auto* json = std::get_if<Json>(&call.body);
    call.responder.reject(json && json->contains("text") ? json->at("text").get<std::string>()
                                                         : "fail");
  } else if (command == "raw") {
    if (const auto* raw = std::get_if<RawBody>(&call.body)) {
      Json bytes = Json::array();
      for (unsigned char byte : raw->bytes) bytes.push_back(byte);
      call.responder.resolve(bytes.dump());
    } else {
      call.responder.reject("not a raw body");
    }
  } else if (command == "drop") {
    PageCall gone = std::move(call);
  } else if (command == "report") {
    print_line("REPORT " + args_text(call));
    call.responder.resolve("null");
  } else {
    return tessaly::invoke_handler(std::move(call));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ui_thread = std::this_thread::get_id();
  auto context = tessaly::build_app_context(tessaly::test::shell_host_asset_table());
  context.config.app.windows.at(0).title = "Tessaly shell host";
  if (argc > 1) context.config.app.windows.at(0).url = argv[1];
  auto builder = tessaly::shell::gtk::default_builder();
  builder.plugin(std::make_unique<tessaly::shell::OpenerPlugin>(
      true, [](std::string_view url) -> std::expected<void, std::string> {
        print_line("OPEN " + std::string(url));
        return {};
      }));
  builder.invoke_handler(handle);
  const std::string failure = std::move(builder).run(std::move(context));
  std::fprintf(stderr, "shell host: %s\n", failure.c_str());
  return 101;
}
