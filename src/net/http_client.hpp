// post(): one HTTPS POST exchange, driven on a thread of its own.
//
// Exchanges share nothing: each has its own thread, libcurl handles and connection, and no
// connection, TLS session or resolved name is kept for a later one. A peer that stalls or
// floods one exchange therefore delays no other.
//
// The exchange keeps its own deadline and its own bounds on what a peer sends, so no loop
// inside the library decides how long an exchange lasts or how much of an answer is held.
// The bounds are counted in the callbacks that receive header lines and body. The deadline
// has two guards of its own:
// - the loop that drives libcurl stops at the deadline whenever libcurl hands control back,
//   which it does each time it would wait for the network, in every stage;
// - every callback libcurl makes (header lines, body, progress) checks it too. They guard
//   the loops inside libcurl that read on without handing back while bytes keep coming:
//   its reading of a proxy's answer to CONNECT, a byte at a time until the socket has
//   nothing more, calls only these. With libcurl 7.88 each such loop also ends at a bound
//   (the header bound here, libcurl's own cap on a header section, a proxy's refusal), so
//   no peer is known that these checks alone stop.
// libcurl's own time limit is set as well, to what is left; it only lets libcurl end a
// transfer with its own timeout, and nothing relies on it: the loop wakes itself at the
// deadline.
//
// Redirects are followed here too, one request per hop under the same deadline, so the
// Location that is judged is the one that is followed. Only 301, 302, 303, 307 and 308
// are redirects; any other 3xx is an answer that is not a success.
//
// Only https is spoken, also when a redirect points elsewhere. The server, and an https
// proxy, are checked against the request's own certificate authorities alone; the
// system's store is never read. Each bundle is parsed once per process into a store that
// every exchange shares and only reads (trusted_store.hpp); the parse of a new bundle
// counts toward the deadline of the exchanges that wait for it, and holds up none that
// trusts another. A bundle from which no certificate loads, or with a block that does not
// decode, ends the exchange before it connects. Connections, TLS sessions and resolved
// names are never kept. A proxy comes only from the process environment, read by
// proxy_from_environment() when post() is called and handed to libcurl, which then reads
// none of it itself.
//
// A process may end, through exit() too, while exchanges run, whoever set OpenSSL up first.
// The client's exit handler runs before OpenSSL's: it stops every exchange under way (the
// driving loop, the callbacks and the bundle's parse see it, waiting loops are woken), and
// each of them answers, with what it had or, stopped before its answer, as no_answer with
// the diagnosis "the process exits". The handler waits until no exchange is inside libcurl
// or OpenSSL and, a second at the most, until every answer is given; an answer that calls
// exit() waits for no one but the other answers. So an answer given during exit() may rely
// on what the caller's code destroys after the client's handler (its static objects made,
// and exit handlers registered, before its first post()), not on what it destroys before
// (those made after). Once it has answered, an exchange's thread parks for good, freeing
// nothing. An exchange that has still not left libcurl or OpenSSL after ten seconds more
// (a machine without processor time for it) ends the process there, with the status given
// to exit() and the standard streams flushed, rather than let OpenSSL free its state under
// it. A post() made once the exit has begun answers at once, on the calling thread, that
// the process exits. Only the exchanges of this process count: the child of a fork()
// waits for none of its parent's. Where the client is the first to set OpenSSL up, OpenSSL
// goes without its exit handler as well, and nothing an exchange uses is freed at exit.
//
// Thread-safety: post() may be called from any thread, any number of times at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tessaly::net {

struct ProxySettings {
  std::string proxy;     // libcurl's proxy form; empty: none
  std::string no_proxy;  // the hosts reached directly, libcurl's list form; empty: none

  friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

// The proxy of an https request as the environment names it, `getenv` giving a variable's
// value or null: the first of HTTPS_PROXY, https_proxy, ALL_PROXY, all_proxy, and the hosts
// of NO_PROXY, else no_proxy. A variable set to an empty text counts as unset, as it does
// for libcurl. When REQUEST_METHOD is set at all, as it is for a CGI program whose proxy
// variables a client of that program could choose, there is no proxy.
ProxySettings proxy_from_environment(const std::function<const char*(const char*)>& getenv);

struct HttpsRequest {
  std::string url;
  std::vector<std::string> headers;  // "name: value", sent as given
  std::string body;                  // sent as the POST body
  // The only authorities trusted for the server and an https proxy; each distinct bundle
  // is parsed once, within the deadline of the exchanges that wait for it, and kept for
  // the life of the process.
  std::string ca_bundle_pem;
  long timeout_ms = 0;  // over the whole exchange, from the call to post(): a new bundle's
                        // parse, redirects, body
  // Redirects followed in a row; one more fails the exchange. After 301, 302 and 303 the
  // next request is a GET without the body (and its content-type); after 307 and 308 it
  // is the same POST.
  long max_redirects = 0;
  // The longest body read of the final answer; one byte more stops the exchange as
  // incomplete. The body of any other answer is never read.
  std::size_t max_body_bytes = 1024 * 1024;
  // The longest header section of one answer, counted as it arrives: status line, header
  // lines, interim answers and trailers; a proxy's answer to CONNECT has a bound of the
  // same size. Past it the exchange stops.
  std::size_t max_header_bytes = 64 * 1024;
};

struct HttpsResult {
  enum class Stage {
    no_answer,   // the final answer's status and headers never arrived
    incomplete,  // status and headers arrived (2xx), the rest of the answer did not: not in
                 // time, not whole, or not within its bounds
    answered,    // status and headers arrived, and for a 2xx status the whole answer
  };
  Stage stage = Stage::no_answer;
  long status = 0;        // the status of the answer it ended on, unless no_answer
  std::string body;       // the body of a 2xx answer; the body of any other status is not read
  std::string diagnosis;  // why it failed, for tests and debugging only
};

using Done = std::function<void(HttpsResult)>;

// Starts one exchange and returns at once; `done` is called exactly once with its result,
// on the exchange's own thread (or on the calling thread when no thread could be started,
// or the process exits), after the exchange's handles and connection are gone. `done`
// should hand real work on, but not while the process exits (process_exiting()): work
// handed on then may run after the client's exit handler, when what it relies on is gone.
void post(HttpsRequest request, Done done);

// Whether the process exits: the client's exit handler has begun.
bool process_exiting();

}  // namespace tessaly::net
