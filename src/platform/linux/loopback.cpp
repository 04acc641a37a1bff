#include "platform/loopback.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/loopback_request.h"

namespace platform {
namespace {

constexpr std::size_t most_head_bytes = 16 * 1024;

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

bool wait_readable(int socket, std::chrono::steady_clock::time_point deadline) {
  pollfd watched{socket, POLLIN, 0};
  for (;;) {
    int ready = poll(&watched, 1, milliseconds_until(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

void send_all(int socket, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t wrote = send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

// The head of one request on a connection, read for at most a few seconds.
std::optional<std::string> read_target(int connection) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string head;
  char buffer[2048];
  while (head.size() < most_head_bytes && wait_readable(connection, deadline)) {
    ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
    if (auto target = request_target(head)) return target;
  }
  return std::nullopt;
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
  if (socket_ >= 0) close(static_cast<int>(socket_));
}

std::expected<std::string, std::string> LoopbackListener::wait_for(std::string_view path,
                                                                   std::chrono::steady_clock::time_point deadline,
                                                                   std::string_view page) {
  const int listener = static_cast<int>(socket_);
  while (wait_readable(listener, deadline)) {
    int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    auto target = read_target(connection);
    std::string_view seen = target ? std::string_view(*target) : std::string_view();
    const bool wanted = seen.substr(0, seen.find('?')) == path;
    send_all(connection, wanted ? html_reply("200 OK", page) : html_reply("404 Not Found", "Not found"));
    close(connection);
    if (wanted) return std::string(seen.find('?') == std::string_view::npos ? "" : seen.substr(seen.find('?') + 1));
  }
  return std::unexpected(std::string("no answer came back from the browser in time"));
}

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
