#pragma once
// The test_server and call_tool commands: does this server entry work, and what does one of its
// tools answer? Refusals first, then the conversation over the entry's transport; every failure
// of the server is reported inside the result.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <optional>

#include "probe/remote_test.h"
#include "probe/stdio_transport.h"

namespace probe {

struct TestLimits {
  StdioLimits stdio;
  std::chrono::milliseconds http_request{25000};
  // Turned true by the user's Cancel: the run ends soon after, reporting "Cancelled.".
  const std::atomic<bool>* stop = nullptr;
};

// {ok, server_name, server_version, tools, details, error, error_kind, stderr, elapsed_ms}
boost::json::object test_server(const boost::json::value& entry, const TestLimits& limits = {},
                                const SignInOptions& sign_in = {});

// {ok, content, structuredContent, isError, protocol_version, error, error_kind, stderr, elapsed_ms}
boost::json::object call_tool(const boost::json::value& entry, const ToolCall& call, const TestLimits& limits = {},
                              const SignInOptions& sign_in = {});

}  // namespace probe
