#pragma once
// A listener on 127.0.0.1 at a port the system picks, for the one redirect that ends a sign-in in
// the browser; and opening an address in the user's browser.
#include <chrono>
#include <cstdint>
#include <expected>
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

  // Waits until the deadline for a GET of `path` and answers it with the page; answers the
  // request's query (the text after "?"). Other requests get "404 Not Found" and the wait goes
  // on. Fails when the deadline passes.
  std::expected<std::string, std::string> wait_for(std::string_view path, std::chrono::steady_clock::time_point deadline,
                                                   std::string_view page);

 private:
  LoopbackListener(std::intptr_t socket, int port) : socket_(socket), port_(port) {}
  std::intptr_t socket_;
  int port_;
};

// Opens an http or https address in the user's browser.
std::expected<void, std::string> open_in_browser(const std::string& url);

}  // namespace platform
