#pragma once
// Connecting: the stateless revision's server/discover first, the initialize handshake of the
// earlier revisions when the server has only that, by the revisions' own rules for finding a
// version both sides speak.
#include <boost/json/object.hpp>

#include <expected>
#include <string>

#include "probe/conversation.h"

namespace probe {

// The server's discover or initialize result, the conversation set to the revision spoken; or
// why no revision could be agreed (a sentence for the user).
std::expected<boost::json::object, std::string> connect(Conversation& conversation);

}  // namespace probe
