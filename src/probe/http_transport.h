#pragma once
// Testing a remote server over MCP's streamable HTTP transport: one POST per message.
#include <boost/json/object.hpp>

#include <chrono>
#include <string_view>

#include "probe/handshake.h"

namespace probe {

TestOutcome run_http_test(const boost::json::object& entry, std::string_view url,
                          std::chrono::milliseconds request_limit = std::chrono::milliseconds(25000));

}  // namespace probe
