#pragma once
// A tool's arguments mirrored into HTTP headers: the input schema's "x-mcp-header" names a
// header Mcp-Param-{Name} that carries the argument's value, so that a gateway can route on it
// without reading the body.
#include <boost/json/object.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace probe {

// Why a tool's header annotations make it unusable (an empty, duplicate or malformed name, or
// one on a value that isn't a string, an integer or a boolean); nothing when they are sound.
// Such a tool is left out: a client must not call it.
std::optional<std::string> tool_header_fault(const boost::json::object& tool);

// A header value as MCP sends it: the text itself when it is plain visible ASCII (inner spaces
// allowed), else =?base64?{the UTF-8 text in base64}?=.
std::string mcp_header_value(std::string_view text);

// The Mcp-Param headers of one call. A value that isn't plain visible ASCII goes as
// =?base64?…?=; a missing or null argument sends no header.
platform::HttpHeaders tool_param_headers(const boost::json::object& tool, const boost::json::object& arguments);

}  // namespace probe
