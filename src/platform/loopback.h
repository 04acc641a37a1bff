#pragma once
// A listener on 127.0.0.1 at a port the system picks, for the one redirect that ends a sign-in in
// the browser; and opening an address in the user's browser.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class LoopbackListener {
 public:
  static std::expected<LoopbackListener, std::string> open();
  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&&) = delete;
  ~LoopbackListener();

  int port() const { return port_; }

  // Waits until the deadline for a GET of `path` whose query (the text after "?") `wanted`
  // accepts, answers it with the page and answers the query. Other requests get "404 Not Found",
  // or "400 Bad Request" for the path with a query not accepted, and the wait goes on.
  // Connections are read side by side, each for a few seconds at most, so a browser that opens
  // a connection and sends nothing holds up no other. Fails when the deadline passes.
  std::expected<std::string, std::string> wait_for(std::string_view path, std::chrono::steady_clock::time_point deadline,
                                                   const std::function<bool(std::string_view query)>& wanted,
                                                   std::string_view page);

 private:
  LoopbackListener(std::intptr_t socket, int port) : socket_(socket), port_(port) {}
  std::intptr_t socket_;
  int port_;
};

// Opens an http or https address in the user's browser.
std::expected<void, std::string> open_in_browser(const std::string& url);

}  // namespace platform
