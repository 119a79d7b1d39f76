#include "shell/app.hpp"

#include <mutex>
#include <utility>

namespace tessaly::shell {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// What a call's Responder and the dispatcher share until the call's one Reply is posted.
// A responder dropped while the handler still runs is not final yet: the handler's
// verdict decides whether the call was never taken (not-found text) or taken and lost.
class CallState {
 public:
  CallState(std::string command, UiPoster post, ReplySink reply)
      : command_(std::move(command)), post_(std::move(post)), reply_(std::move(reply)) {}

  void on_answer(Answer answer) {
    std::lock_guard lock(mutex_);
    if (!reply_) return;
    switch (answer.kind) {
      case Answer::Kind::value:
        send({true, std::move(answer.payload)});
        return;
      case Answer::Kind::error:
        send({false, std::move(answer.payload)});
        return;
      case Answer::Kind::dropped:
        if (phase_ == Phase::handling) {
          dropped_while_handling_ = true;
          return;
        }
        send({false, phase_ == Phase::not_taken ? command_not_found_text(command_)
                                                : dropped_answer_text(command_)});
        return;
    }
  }

  // The handler has returned (or thrown: `taken` then, since it may have moved the call).
  void handled(bool taken) {
    std::lock_guard lock(mutex_);
    phase_ = taken ? Phase::taken : Phase::not_taken;
    if (reply_ && dropped_while_handling_) {
      send({false, taken ? dropped_answer_text(command_) : command_not_found_text(command_)});
    }
  }

 private:
  enum class Phase { handling, taken, not_taken };

  // REQUIRES: mutex_ held, reply_ set. The sink moves into the posted function, so it is
  // both called and destroyed on the UI thread.
  void send(Reply reply) {
    post_([sink = std::exchange(reply_, nullptr), reply = std::move(reply)]() mutable {
      sink(std::move(reply));
    });
  }

  std::mutex mutex_;
  const std::string command_;
  const UiPoster post_;
  ReplySink reply_;
  Phase phase_ = Phase::handling;
  bool dropped_while_handling_ = false;
};

Responder responder_for(const std::shared_ptr<CallState>& state) {
  return Responder([state](Answer answer) { state->on_answer(std::move(answer)); });
}

}  // namespace

App::App(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler)
    : context_(std::move(context)), plugins_(std::move(plugins)), handler_(std::move(handler)) {}

const WindowConfig* App::main_window() const {
  const auto& windows = context_.config.app.windows;
  return windows.empty() ? nullptr : &windows.front();
}

std::vector<std::string> App::page_scripts() const {
  std::vector<std::string> scripts;
  for (const auto& plugin : plugins_) {
    for (auto& script : plugin->page_scripts()) scripts.push_back(std::move(script));
  }
  return scripts;
}

void App::dispatch(IncomingCall call, UiPoster post, ReplySink reply) {
  auto state = std::make_shared<CallState>(call.command, std::move(post), std::move(reply));
  Responder responder = responder_for(state);

  const CallOrigin origin{is_app_origin(call.origin), call.url};
  std::expected<AccessGrant, std::string> access =
      context_.authority ? check_access(*context_.authority, call.command, call.window_label,
                                        call.webview_label, origin)
                         : std::expected<AccessGrant, std::string>(AccessGrant{});
  if (!context_.authority && (call.command.starts_with(plugin_prefix) || !origin.local)) {
    // Without tables nothing but the application's own page may call anything.
    access = std::unexpected("Command " + call.command + " not allowed by ACL");
  }
  if (!access) {
    responder.reject(std::move(access.error()));
    state->handled(true);
    return;
  }

  if (call.command.starts_with(plugin_prefix)) {
    try {
      dispatch_plugin(call, *access, responder);
    } catch (...) {
      // A plug-in's failure must not cross into the event loop; the responder, dropped
      // below, answers for it.
    }
    state->handled(true);
    return;
  }

  bool taken = true;
  PageCall page_call{std::move(call.command), std::move(call.body), std::move(responder)};
  try {
    taken = handler_ ? handler_(std::move(page_call)) : false;
  } catch (...) {
    taken = true;
  }
  state->handled(taken);
  // page_call goes here: a responder still in it answers with the verdict above.
}

void App::dispatch_plugin(IncomingCall& call, const AccessGrant& grant, Responder& responder) {
  const std::string_view full = call.command;
  const std::string_view rest = full.substr(plugin_prefix.size());
  const auto bar = rest.find('|');
  if (bar != std::string_view::npos) {
    const std::string_view plugin_name = rest.substr(0, bar);
    const std::string_view command = rest.substr(bar + 1);
    for (const auto& plugin : plugins_) {
      if (plugin->name() == plugin_name) {
        if (plugin->handle(command, call.body, grant, responder)) return;
        break;
      }
    }
  }
  responder.reject(plugin_command_unavailable_text(full));
}

}  // namespace tessaly::shell
