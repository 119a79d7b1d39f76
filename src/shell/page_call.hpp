// One call from the page, as the shell hands it to the program's command handler.
//
// A call carries the command's name, its argument body and a one-shot Responder. A handler
// that takes a call answers it exactly once, from any thread; one that does not take it
// leaves the call untouched and the shell refuses it with command_not_found_text().
//
// Thread-safety: a PageCall and its Responder belong to one call and move with it; they
// are not shared. The argument readers are pure functions.
#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaly::shell {

using Json = nlohmann::json;

// A body that the page sent as bytes rather than as a JSON argument object.
struct RawBody {
  std::string bytes;
};
using CallBody = std::variant<Json, RawBody>;

// How a call ended, as the shell's side of the responder sees it.
struct Answer {
  enum class Kind {
    value,    // payload: the command's value, written as JSON text
    error,    // payload: the error text, unchanged
    dropped,  // the responder went away unanswered: a bug in the handler
  };
  Kind kind;
  std::string payload;
};

// Answers one call, once. Moving it moves the right to answer; a responder that is
// destroyed before it answered reports Answer::Kind::dropped, so no promise hangs and
// tests can tell the bug apart from a real answer.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  explicit Responder(Sink sink);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // REQUIRES: not answered yet (a second answer is ignored).
  void resolve(std::string json_value);
  void reject(std::string error_text);
  bool answered() const { return !sink_; }

 private:
  void finish(Answer answer);
  Sink sink_;
};

struct PageCall {
  std::string command;
  CallBody body;
  Responder responder;
};

// The command handler: true when it took the call (and will answer it), false when it
// left the call alone.
using CommandHandler = std::function<bool(PageCall&&)>;

// The shell's own texts. Each names the command, and the argument texts the key.
std::string command_not_found_text(std::string_view command);

// Argument readers over a call's body.
// A required text: a JSON string under `key`; missing, null or another type is an error.
std::expected<std::string, std::string> read_required_text(std::string_view command,
                                                           const CallBody& body,
                                                           std::string_view key);
// An optional boolean: missing or null is nullopt; true/false the value; else an error.
std::expected<std::optional<bool>, std::string> read_optional_bool(std::string_view command,
                                                                   const CallBody& body,
                                                                   std::string_view key);

}  // namespace tessaly::shell
