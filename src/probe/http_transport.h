#pragma once
// Testing a remote server over MCP's streamable HTTP transport: one POST per message, its
// answer a JSON body or a stream of events (picked up again with Last-Event-ID when it breaks).
#include <boost/json/object.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "probe/protocol.h"

namespace probe {

// A request the server turned down for want of authorization (HTTP 401 or 403).
struct Refusal {
  long status = 0;
  std::string www_authenticate;  // the header's value, empty when there was none
};

struct HttpTest {
  TestOutcome outcome;
  std::optional<Refusal> refusal;  // the last one, whichever message it answered
};

// The entry's headers with their variables filled in, then extra_headers (a sign-in's
// Authorization), a header of the same name replacing the earlier one.
platform::HttpHeaders headers_of(const boost::json::object& entry, const platform::HttpHeaders& extra_headers);

// A header set again under exactly the same name replaces the earlier one.
void set_header(platform::HttpHeaders& headers, const std::string& name, const std::string& value);

// extra_headers go with every message, after the entry's own. An entry of "type": "sse" is
// reached over the legacy HTTP+SSE transport.
HttpTest run_http_test(const boost::json::object& entry, std::string_view url,
                       std::chrono::milliseconds request_limit = std::chrono::milliseconds(25000),
                       const platform::HttpHeaders& extra_headers = {},
                       const std::optional<ToolCall>& call = std::nullopt);

}  // namespace probe
