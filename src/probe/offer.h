#pragma once
// What a server offers: its revision, name, instructions and capabilities, and every tool,
// prompt and resource, each list read to its last page.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "probe/conversation.h"

namespace probe {

struct Offer {
  boost::json::object details;  // protocol_version, server, instructions, capabilities, and tools, prompts and
                                // resources each with the refused ones: refused_tools [{name, reason}]…
  boost::json::array tools;     // the usable ones: tools not of MCP's type or with unsound header names are refused
};

Offer read_offer(Conversation& conversation, const boost::json::object& connected);

}  // namespace probe
