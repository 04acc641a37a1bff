#pragma once
// What a server offers: its revision, name, instructions and capabilities, and every tool,
// prompt and resource, each list read to its last page.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "probe/conversation.h"

namespace probe {

struct Offer {
  boost::json::object details;  // protocol_version, server, instructions, capabilities, tools, refused_tools, prompts, resources
  boost::json::array tools;     // the usable ones: tools whose header names are unsound are refused
};

Offer read_offer(Conversation& conversation, const boost::json::object& connected);

}  // namespace probe
