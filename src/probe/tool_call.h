#pragma once
// Calling one of the tools a server offers, round after round while it asks questions (at most
// ten rounds), each retry a new request carrying the answers and the server's state unchanged.
#include <boost/json/object.hpp>

#include <expected>
#include <string>

#include "probe/offer.h"

namespace probe {

// The result's content, structuredContent and isError; or why the call failed.
std::expected<boost::json::object, std::string> run_tool_call(Conversation& conversation, const Offer& offer,
                                                              const ToolCall& call);

}  // namespace probe
