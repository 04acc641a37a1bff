#pragma once
// One HTTP request with a streamed reply: the server tests' only network traffic (a POST per
// MCP message; GETs and form POSTs when a test signs in).
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

enum class HttpMethod { get, post };

struct HttpRequest {
  std::string url;
  HttpHeaders headers;  // sent in this order
  std::string body;
  std::chrono::milliseconds time_limit{25000};  // from connecting to the end of reading the reply
  HttpMethod method = HttpMethod::post;         // a GET sends no body
  // When given, the request ends quietly soon after *stop turns true (a stream read while
  // something else goes on).
  const std::atomic<bool>* stop = nullptr;
};

// Redirects are not followed here: the caller decides where its headers may go.
struct HttpReplyHead {
  long status = 0;
  HttpHeaders headers;
};

// The value of the first header of that name, its case ignored; nothing when there is none.
const std::string* find_header(const HttpHeaders& headers, std::string_view name);

// What the reader wants after a piece of the body.
enum class KeepReading { yes, no };

// Sends the request. on_head runs once the reply's status and headers are known (also for an
// empty body); on_body then receives the body in pieces until it answers KeepReading::no or the
// body ends. Fails with the HTTP client's description only when no reply arrived; a failure
// while the body is read ends the reading quietly.
std::expected<void, std::string> http_send(const HttpRequest& request,
                                           const std::function<KeepReading(const HttpReplyHead&)>& on_head,
                                           const std::function<KeepReading(std::string_view)>& on_body);

}  // namespace platform
