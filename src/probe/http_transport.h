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

// extra_headers go with every message, after the entry's own (a sign-in's Authorization).
HttpTest run_http_test(const boost::json::object& entry, std::string_view url,
                       std::chrono::milliseconds request_limit = std::chrono::milliseconds(25000),
                       const platform::HttpHeaders& extra_headers = {},
                       const std::optional<ToolCall>& call = std::nullopt);

}  // namespace probe
