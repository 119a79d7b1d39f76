// The application builder: collects the plug-ins and the command handler, then runs the
// application (shell/app.hpp) with its context through a Backend, the web-view
// implementation that opens the window and hands each page call to App::dispatch().
//
// Thread-safety: a Builder is used on the thread that is to become the UI thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/page_call.hpp"
#include "shell/plugin.hpp"

namespace tessaly::shell {

// Opens the window and runs the event loop until the window closes. Returns the shell's
// error when the application cannot be built or run.
using Backend = std::function<std::expected<void, std::string>(App&)>;

class Builder {
 public:
  // A builder with the shell's defaults: no plug-in, a handler that takes no call.
  explicit Builder(Backend backend);

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(CommandHandler handler);

  // Runs the application. When the window closes the process ends with exit code 0, so
  // this returns only on failure, with the shell's error text.
  std::string run(AppContext context) &&;

 private:
  Backend backend_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
};

}  // namespace tessaly::shell
