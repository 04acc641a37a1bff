#pragma once
// MCP's legacy HTTP+SSE transport (2024-11-05): a GET opens the server's event stream, whose
// first event names the address to POST messages to; every answer comes back on the stream.
#include <chrono>
#include <optional>
#include <string>

#include "platform/http.h"
#include "probe/http_transport.h"

namespace probe {

HttpTest run_sse_test(const std::string& url, const platform::HttpHeaders& headers, std::chrono::milliseconds request_limit,
                      const std::optional<ToolCall>& call);

}  // namespace probe
