/*
 * Builds and checks addresses on the application's origin and translates bridge traffic.
 * decode_bridge_message turns one forwarded JSON text into a BridgeMessage, reading command,
 * origin and url before the body, and the first failing check decides the error text. encode_reply
 * flattens an answer into a one-letter prefix followed by the payload.
 */
#include "shell/bridge.hpp"

#include <utility>

namespace tessaly::shell {

// All leading slashes are dropped so that exactly one '/' separates origin and path; "//a.js" and
// "a.js" give the same address.
std::string app_url(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string url(app_origin);
  url += '/';
  url += path;
  return url;
}

bool is_app_origin(std::string_view origin) { return origin == app_origin; }

bool under_app_origin(std::string_view uri) {
  if (!uri.starts_with(app_origin)) return false;
  const std::string_view rest = uri.substr(app_origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

namespace {

// A missing key and a non-string value produce the same error, which names the key.
std::expected<std::string, std::string> text_member(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string()) {
    return std::unexpected(std::string("bridge message without a text \"") + key + "\"");
  }
  return it->get<std::string>();
}

std::expected<CallBody, std::string> body_of(const Json& message) {
  auto kind = text_member(message, "kind");
  if (!kind) return std::unexpected(kind.error());
  auto body = message.find("body");
  if (body == message.end()) return std::unexpected(std::string("bridge message without a body"));
  if (*kind == "json") {
    if (!body->is_string()) return std::unexpected(std::string("bridge message body is no text"));
    // The page world writes this text with JSON.stringify, so it always parses; anything
    // else is still handed on, as the bytes that arrived.
    auto parsed = Json::parse(body->get_ref<const std::string&>(), nullptr, false);
    // A json body that does not parse is handed on as a RawBody holding its text, rather than
    // failing the message.
    if (parsed.is_discarded()) return RawBody{body->get<std::string>()};
    return parsed;
  }
  if (*kind == "raw") {
    if (!body->is_array()) return std::unexpected(std::string("raw bridge body is no array"));
    RawBody raw;
    raw.bytes.reserve(body->size());
    for (const auto& byte : *body) {
      // Any element that the JSON value does not report as an unsigned integer, or that is above
      // 255, rejects the whole message.
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
        return std::unexpected(std::string("raw bridge body holds a value that is no byte"));
      }
      raw.bytes.push_back(static_cast<char>(byte.get<std::uint8_t>()));
    }
    return raw;
  }
  return std::unexpected("bridge message of unknown kind \"" + *kind + "\"");
}

}  // namespace

std::expected<BridgeMessage, std::string> decode_bridge_message(std::string_view text) {
  auto message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected(std::string("bridge message is no JSON object"));
  }
  auto command = text_member(message, "command");
  if (!command) return std::unexpected(command.error());
  auto origin = text_member(message, "origin");
  if (!origin) return std::unexpected(origin.error());
  auto url = text_member(message, "url");
  if (!url) return std::unexpected(url.error());
  auto body = body_of(message);
  if (!body) return std::unexpected(body.error());
  return BridgeMessage{std::move(*command), std::move(*body), std::move(*origin), std::move(*url)};
}

std::string encode_reply(const Reply& reply) {
  std::string out;
  out.reserve(reply.payload.size() + 1);
  // The first character tells the isolated world how to settle the call; for example, ok=false
  // with payload "boom" becomes "eboom".
  out += reply.ok ? 'v' : 'e';
  out += reply.payload;
  return out;
}

std::string dropped_answer_text(std::string_view command) {
  return "command " + std::string(command) + " ended without an answer";
}

std::string plugin_command_unavailable_text(std::string_view command) {
  return "command " + std::string(command) + " is not available in this shell";
}

}  // namespace tessaly::shell
