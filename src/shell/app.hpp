// The running application and its call protocol, independent of the web view that shows
// the page.
//
// App::dispatch owns the command protocol: access checks, plug-in routing, the handler,
// the not-found and dropped texts, and exactly one Reply per call, delivered on the UI
// thread whatever thread answered. The backend only moves calls and answers between the
// page and dispatch().
//
// Thread-safety: an App is used on the UI thread; only the Responders it hands out travel.
#pragma once

#include <functional>
#include <memory>
#include <string>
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

}  // namespace tessaly::shell
