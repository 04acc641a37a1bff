#include "platform/loopback.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/loopback_socket.h"

namespace platform {
namespace {

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::expected<LoopbackListener, std::string> LoopbackListener::open() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::unexpected(std::string(std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::string reason = std::strerror(errno);
    close(listener);
    return std::unexpected(reason);
  }
  return LoopbackListener(listener, ntohs(address.sin_port));
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept : socket_(other.socket_), port_(other.port_) {
  other.socket_ = -1;
}

LoopbackListener::~LoopbackListener() {
  if (socket_ >= 0) loopback::close_socket(socket_);
}

namespace loopback {

bool wait_readable(Socket socket, std::chrono::steady_clock::time_point deadline) {
  pollfd watched{static_cast<int>(socket), POLLIN, 0};
  for (;;) {
    int ready = poll(&watched, 1, milliseconds_until(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

std::optional<Socket> accept_connection(Socket listener) {
  int connection = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return std::nullopt;
  return connection;
}

long receive(Socket connection, char* buffer, std::size_t size) {
  return static_cast<long>(recv(static_cast<int>(connection), buffer, size, 0));
}

void send_all(Socket connection, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t wrote = send(static_cast<int>(connection), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

void close_socket(Socket socket) { close(static_cast<int>(socket)); }

}  // namespace loopback

std::expected<void, std::string> open_in_browser(const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return std::unexpected("only web addresses are opened: " + url);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string reason = error ? error->message : "no browser";
    if (error) g_error_free(error);
    return std::unexpected("Couldn't open the browser: " + reason);
  }
  return {};
}

}  // namespace platform
