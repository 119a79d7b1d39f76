// The application builder and the running application, independent of the web view that
// shows the page.
//
// A Builder collects the plug-ins and the command handler, then runs the application with
// its context through a Backend: the web-view implementation that opens the window and
// moves calls and answers between the page and App::dispatch().
//
// App::dispatch owns the command protocol: access checks, plug-in routing, the handler,
// the not-found and dropped texts, and exactly one Reply per call, delivered on the UI
// thread whatever thread answered.
//
// Thread-safety: an App is used on the UI thread; only the Responders it hands out travel.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/context.hpp"
#include "shell/page_call.hpp"
#include "shell/plugin.hpp"

namespace tessaly::shell {

// One page call as the backend received it.
struct IncomingCall {
  std::string command;
  CallBody body;
  std::string origin;  // the calling frame's origin
  std::string url;     // the calling frame's address
  std::string window_label;
  std::string webview_label;
};

// Runs a function on the UI thread, later; callable from any thread.
using UiPoster = std::function<void(std::function<void()>)>;
// Takes the one Reply of a call, on the UI thread.
using ReplySink = std::function<void(Reply)>;

class App {
 public:
  App(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppContext& context() const { return context_; }
  // The first window record of the configuration, or nullptr when it lists none.
  const WindowConfig* main_window() const;
  // Every plug-in's page scripts, in registration order.
  std::vector<std::string> page_scripts() const;

  // Routes one call and, through `post`, hands its one Reply to `reply` on the UI thread.
  // REQUIRES: called on the UI thread.
  void dispatch(IncomingCall call, UiPoster post, ReplySink reply);

 private:
  void dispatch_plugin(IncomingCall& call, const AccessGrant& grant, Responder& responder);

  AppContext context_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
};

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
