#pragma once
// Speaking MCP with a server over any transport: the stateless revision (2026-07-28) first, the
// initialize handshake of the earlier revisions (2025-11-25 down to 2024-11-05) when the server
// has only that; then reading what the server offers, or calling one of its tools.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

namespace probe {

inline constexpr std::string_view stateless_revision = "2026-07-28";
// The stateless revision's first request, which asks a server which revisions it speaks.
inline constexpr std::string_view probe_method = "server/discover";
// Newest first: the handshake offers the first and accepts any of them.
inline constexpr std::string_view handshake_revisions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

struct TestOutcome {
  bool ok = false;
  std::optional<std::string> server_name;
  std::optional<std::string> server_version;
  std::vector<std::string> tools;
  boost::json::object details;             // what the server offers (see read_offer)
  std::optional<boost::json::object> call;  // a tool call's result, when one was asked for
  std::string error;                        // when not ok
  std::optional<std::string> error_kind;    // a failure the page offers a way out of (a sign-in)
  std::string stderr_text;
};

// An outcome that failed before any server output was captured.
TestOutcome failed_outcome(std::string message);

// A run the user cancelled ends with this, whatever the server was doing.
inline constexpr std::string_view cancelled_text = "Cancelled.";

// How a question the server asks during a call is answered (a form to fill, in either era).
enum class InputPolicy { decline, accept_defaults, ask };

// Puts a form question (the elicitation's params: message, requestedSchema) to the user and
// answers the revision's result: {"action": "accept", "content": {…}}, "decline" or "cancel".
using FormAsker = std::function<boost::json::object(const boost::json::object& params)>;

// What to do once connected: read the offer (a test), or also call one tool.
struct ToolCall {
  std::string name;
  boost::json::object arguments;
  InputPolicy policy = InputPolicy::decline;
  FormAsker ask;  // with InputPolicy::ask
};

// A message to send. A request waits for the answer carrying answer_id.
struct Outgoing {
  boost::json::object message;
  std::optional<std::int64_t> answer_id;
  bool stateless = false;             // no session: the transport sends no session id
  platform::HttpHeaders headers;       // the protocol's own HTTP headers for this message
};

// Why no answer came. Transports that start the server (stdio) report a server that closed or
// stayed silent, which is how a server of the earlier revisions may meet the stateless probe.
struct ExchangeFailure {
  enum class Kind { failed, closed, timed_out, http_status } kind = Kind::failed;
  std::string message;
  long http_status = 0;
};

using ExchangeResult = std::expected<std::optional<boost::json::value>, ExchangeFailure>;

// Answers a request the server sends while the client waits (a form to fill, the roots, a ping):
// the response message to send back.
using ServerRequestHandler = std::function<boost::json::object(const boost::json::object& request)>;

class Channel {
 public:
  virtual ~Channel() = default;
  // Sends the message; for a request, waits for its answer, answering the server's own requests
  // with on_request meanwhile. An HTTP error status whose body is a JSON-RPC error for the
  // request counts as the answer.
  virtual ExchangeResult exchange(const Outgoing& outgoing, const ServerRequestHandler& on_request) = 0;
  // An answer that arrived while another was awaited.
  virtual std::optional<boost::json::value> late_answer(std::int64_t) { return std::nullopt; }
  // Whether a server that closes or stays silent at the stateless probe is one of the earlier
  // revisions (a started process), rather than a failure (a remote server).
  virtual bool probe_failure_means_handshake() const { return false; }
  // Starts the server again when it ended at the probe; false when it can't.
  virtual bool restart() { return false; }
  // Whether the transport can carry the stateless revision at all (the legacy SSE transport
  // can't: it came and went with the handshake).
  virtual bool carries_stateless() const { return true; }
};

// Connects in the newest revision both sides speak, reads what the server offers and, when
// asked, calls the tool. Only the connection (and the call) can fail the outcome.
TestOutcome converse(Channel& channel, const std::optional<ToolCall>& call = std::nullopt);

// Whether a received message is the answer with this id: its "id" an integer equal to it.
bool is_answer(const boost::json::value& message, std::int64_t id);

// A request from the server: a method and an id.
bool is_server_request(const boost::json::value& message);

// The control characters of a text from a server taken out (tab and line feed kept), so that
// it can't move a terminal's cursor or hide text on the page.
std::string without_controls(std::string_view text);

}  // namespace probe
