#pragma once
// The part of a loopback request both platforms read the same way.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The target of "GET /path?query HTTP/1.1" once the request's head has arrived; nothing until then.
std::optional<std::string> request_target(std::string_view head);

// The whole reply for a status line ("200 OK") and an HTML page.
std::string html_reply(std::string_view status, std::string_view page);

}  // namespace platform
