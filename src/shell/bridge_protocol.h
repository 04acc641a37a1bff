#pragma once
// The page's one way into the backend, as the page and the shell see it whatever carries it:
// window.morvane.invoke(name, args) and window.morvane.readClipboardText(). A web view posts
// each call as a message {kind, name, args}; the shell answers with the result's JSON text or
// an error message.
#include <boost/json/object.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "lib/dispatch.h"

namespace shell {

// The script defined before the page's own, frozen so the page can't replace it. post is an
// expression, evaluated once as the page starts, for the web view's own function that posts a
// message and answers a promise of the reply.
std::string bridge_page_script(std::string_view post);

enum class BridgeKind { invoke, clipboard };

struct BridgeCall {
  BridgeKind kind;
  std::string name;            // the command, for invoke
  boost::json::object args;    // its arguments, for invoke
};

// Reads a message's members; the error is the text to reject it with.
std::expected<BridgeCall, commands::CallFailure> read_bridge_call(std::string_view kind, std::string_view name,
                                                                  std::string_view args_json);

// Calls are answered only while the view shows the application's own page (or the development page).
bool may_call_bridge(std::string_view page_uri);

// The reply's text for the page: the answer as JSON, or the failure's message to reject with.
std::expected<std::string, std::string> bridge_reply(const commands::Answer& answer);

}  // namespace shell
