#pragma once
// What every step of a conversation with a server shares: its state (the revision spoken, the
// next request id), a request built for that revision, asking, and reading the answers.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/protocol.h"

namespace probe {

// One conversation's state: the revision spoken and the next request ids.
struct Conversation {
  Channel& channel;
  bool stateless = true;
  std::string version = std::string(stateless_revision);
  bool initialized = false;  // the handshake is done: the version header goes with each message
  std::int64_t next_id = 1;  // initialize is 1 and the tool list 2 whether or not a probe came first
  // The stateless probe's ids lie far above any a conversation reaches, so that a late answer to
  // it, kept by its id, is never taken for another's (and stay positive: some servers drop a
  // request whose id is 0, or below).
  std::int64_t next_probe_id = 1'000'000'000;
  ServerRequestHandler on_request;
};

boost::json::object client_info();
// Forms are answered (declined unless the caller chose otherwise), so the capability is declared.
boost::json::object client_capabilities();

// A request in the conversation's revision: the stateless one carries its _meta and the
// protocol's HTTP headers (extra_headers among them), the handshake's the agreed version.
Outgoing request(Conversation& conversation, std::string_view method, boost::json::object params,
                 platform::HttpHeaders extra_headers = {});

// The answer to a request, or why there is none.
std::expected<boost::json::value, ExchangeFailure> ask(Conversation& conversation, const Outgoing& outgoing);

const boost::json::value* member_at(const boost::json::value& value, std::initializer_list<std::string_view> path);
const boost::json::object* object_at(const boost::json::value& value, std::initializer_list<std::string_view> path);
std::optional<std::string> text_at(const boost::json::value& value, std::initializer_list<std::string_view> path);
// The texts of a list, without control characters; other items are skipped.
std::vector<std::string> texts_of(const boost::json::value* list);
std::string joined(const std::vector<std::string>& texts);
// A JSON-RPC error as a sentence's end: its message and code.
std::string rpc_error_text(const boost::json::value& error);
std::optional<std::int64_t> error_code(const boost::json::value& error);

}  // namespace probe
