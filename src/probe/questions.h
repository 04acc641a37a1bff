#pragma once
// The questions a server asks while a client waits (a form to fill, the roots, a ping), answered
// by a policy: in the earlier revisions as requests of the server's own, in the stateless one as
// an input_required result's inputRequests.
#include <boost/json/object.hpp>

#include "probe/protocol.h"

namespace probe {

ServerRequestHandler question_handler(const ToolCall* call);

// The answers under the keys the server gave its questions; a question no client of ours answers
// is left out.
boost::json::object input_responses(const boost::json::object& requests, const ToolCall& call);

}  // namespace probe
