// The script bridge's protocol, as the native side sees it: the message that the shell's
// isolated script world forwards for each page call, the answer sent back, and the origin
// rule that decides whether a caller is the application's own page.
//
// Pure functions; no state. The backend only moves these texts between the web view and
// the shell.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/page_call.hpp"

namespace tessaly::shell {

// The application's own origin: the shell's URI scheme on host "localhost". Every page
// file is served under it; every other origin is remote.
inline constexpr std::string_view app_scheme = "app";
inline constexpr std::string_view app_origin = "app://localhost";

// The address of a page file of the application, e.g. "index.html" → app origin + "/index.html".
std::string app_url(std::string_view path);

// True only for the application's own origin, compared exactly (a frame's
// location.origin; an opaque "null" origin is remote).
bool is_app_origin(std::string_view origin);

// True for an address on the application's origin: the origin itself, or the origin
// followed by a path, query or fragment ("app://localhost.x" and "app://localhost:1" are
// other origins). The one check for the window's addresses and the page-file requests.
bool under_app_origin(std::string_view uri);

// One page call, as forwarded by the isolated world: a JSON object with
//   "command": text, "origin": the calling frame's location.origin,
//   "url": the calling frame's address,
//   "kind": "json" with "body" the argument object's JSON text, or
//   "kind": "raw" with "body" an array of byte values 0..255.
struct BridgeMessage {
  std::string command;
  CallBody body;
  std::string origin;
  std::string url;
};
std::expected<BridgeMessage, std::string> decode_bridge_message(std::string_view text);

// One answer for the web view: a JSON value that resolves the call, or a rejection text.
struct Reply {
  bool ok = false;
  std::string payload;
  friend bool operator==(const Reply&, const Reply&) = default;
};
// The answer as the isolated world reads it: "v" + JSON text, or "e" + rejection text.
std::string encode_reply(const Reply& reply);

// The shell's text for a call whose responder went away unanswered.
std::string dropped_answer_text(std::string_view command);
// The shell's text for an allowed plug-in command that this shell does not provide.
std::string plugin_command_unavailable_text(std::string_view command);

}  // namespace tessaly::shell
