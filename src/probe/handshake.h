#pragma once
// The MCP initialisation handshake both transports perform, and what a test outcome holds.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace probe {

struct TestOutcome {
  bool ok = false;
  std::optional<std::string> server_name;
  std::optional<std::string> server_version;
  std::vector<std::string> tools;
  std::string error;   // when not ok
  std::optional<std::string> error_kind;  // a failure the page offers a way out of (a sign-in)
  std::string stderr_text;
};

// An outcome that failed before any server output was captured.
TestOutcome failed_outcome(std::string message);

boost::json::object initialize_request();
boost::json::object initialized_notification();
boost::json::object tools_list_request();

// Sends a message; with an id, also awaits the answer carrying it. Answers the answer (nothing
// for a notification) or the transport's failure message.
using Exchange = std::function<std::expected<std::optional<boost::json::value>, std::string>(
    const boost::json::object& message, std::optional<std::int64_t> answer_id)>;

// initialize → notifications/initialized → tools/list (when the server offers tools).
// Only the initialize exchange can fail the test.
TestOutcome run_handshake(const Exchange& exchange);

// Whether a received message is the answer with this id: its "id" an integer equal to it.
bool is_answer(const boost::json::value& message, std::int64_t id);

}  // namespace probe
