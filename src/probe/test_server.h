#pragma once
// The test_server command: does this server entry work? Refusals first, then the handshake
// over the entry's transport; every failure of the server is reported inside the result.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "probe/remote_test.h"
#include "probe/stdio_transport.h"

namespace probe {

struct TestLimits {
  StdioLimits stdio;
  std::chrono::milliseconds http_request{25000};
};

// {ok, server_name, server_version, tools, error, error_kind, stderr, elapsed_ms}
boost::json::object test_server(const boost::json::value& entry, const TestLimits& limits = {},
                                const SignInOptions& sign_in = {});

}  // namespace probe
