/*
 * Implements the one-shot Responder and the argument readers. A Responder forwards at most one
 * Answer to its sink: finish takes the sink out before calling it, so a second resolve or reject,
 * or the destructor, finds it empty and does nothing. A moved-from responder holds no sink, so
 * only the current holder can answer or report the call as dropped. The readers look up a key
 * through find_key, which refuses a RawBody outright and treats a JSON body that is not an object
 * as having no keys, then check the value's type and phrase errors that name both command and key.
 */
#include "shell/page_call.hpp"

#include <utility>

namespace tessaly::shell {

Responder::Responder(Sink sink) : sink_(std::move(sink)) {}

Responder::Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // Assigning over an unanswered responder first reports its own call as dropped, so that call's
    // promise does not hang.
    if (sink_) finish({Answer::Kind::dropped, {}});
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) finish({Answer::Kind::dropped, {}});
}

void Responder::resolve(std::string json_value) {
  finish({Answer::Kind::value, std::move(json_value)});
}

void Responder::reject(std::string error_text) {
  finish({Answer::Kind::error, std::move(error_text)});
}

void Responder::finish(Answer answer) {
  if (!sink_) return;
  // The sink is cleared before it runs, so answered() is true even when the sink throws, and a
  // sink that calls back into this responder is ignored.
  auto sink = std::exchange(sink_, nullptr);
  try {
    sink(std::move(answer));
  } catch (...) {
    // The sink belongs to the shell; whatever it throws must not reach the command.
  }
}

std::string command_not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

namespace {

// How a JSON value is named where an argument of another type was expected.
std::string describe(const Json& value) {
  // Builds the "invalid type" wording: the integer 5 reads "integer `5`", the string abc reads
  // "string \"abc\"" through dump's quoting, and arrays and objects are named without their
  // contents.
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_args(std::string_view command, std::string_view key, std::string reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::move(reason);
}

// Finds `key` in the body: nullptr when missing, an error text for a raw body.
std::expected<const Json*, std::string> find_key(std::string_view command, const CallBody& body,
                                                 std::string_view key) {
  if (const auto* raw = std::get_if<RawBody>(&body)) {
    (void)raw;
    return std::unexpected(invalid_args(command, key,
                                        "command " + std::string(command) +
                                            " expected a value for key " + std::string(key) +
                                            " but the IPC call used a bytes payload"));
  }
  const Json& args = std::get<Json>(body);
  // An array or number body is not an error here; the key counts as missing, so read_required_text
  // reports "missing required key" and read_optional_bool yields nullopt.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end()) return nullptr;
  return &*it;
}

}  // namespace

std::expected<std::string, std::string> read_required_text(std::string_view command,
                                                           const CallBody& body,
                                                           std::string_view key) {
  auto found = find_key(command, body, key);
  if (!found) return std::unexpected(std::move(found.error()));
  const Json* value = *found;
  if (value == nullptr) {
    return std::unexpected("command " + std::string(command) + " missing required key " +
                           std::string(key));
  }
  // An explicit null is present, not missing, so here it fails with "invalid type: null, expected
  // a string".
  if (!value->is_string()) {
    return std::unexpected(
        invalid_args(command, key, "invalid type: " + describe(*value) + ", expected a string"));
  }
  return value->get<std::string>();
}

std::expected<std::optional<bool>, std::string> read_optional_bool(std::string_view command,
                                                                   const CallBody& body,
                                                                   std::string_view key) {
  auto found = find_key(command, body, key);
  if (!found) return std::unexpected(std::move(found.error()));
  const Json* value = *found;
  // Unlike the required reader, null is treated the same as a missing key.
  if (value == nullptr || value->is_null()) return std::optional<bool>{};
  if (!value->is_boolean()) {
    return std::unexpected(
        invalid_args(command, key, "invalid type: " + describe(*value) + ", expected a boolean"));
  }
  return std::optional<bool>{value->get<bool>()};
}

}  // namespace tessaly::shell
