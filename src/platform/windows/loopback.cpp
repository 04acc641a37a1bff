#include "platform/loopback.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/loopback_socket.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

std::string socket_error() { return "network error " + std::to_string(WSAGetLastError()); }

}  // namespace

std::expected<LoopbackListener, std::string> LoopbackListener::open() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return std::unexpected(socket_error());
  SOCKET listener = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (listener == INVALID_SOCKET) return std::unexpected(socket_error());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::string reason = socket_error();
    closesocket(listener);
    return std::unexpected(reason);
  }
  return LoopbackListener(static_cast<std::intptr_t>(listener), ntohs(address.sin_port));
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept : socket_(other.socket_), port_(other.port_) {
  other.socket_ = static_cast<std::intptr_t>(INVALID_SOCKET);
}

LoopbackListener::~LoopbackListener() {
  if (static_cast<SOCKET>(socket_) != INVALID_SOCKET) loopback::close_socket(socket_);
}

namespace loopback {

bool wait_readable(Socket socket, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() < 0) left = std::chrono::milliseconds(0);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(static_cast<SOCKET>(socket), &readable);
  timeval wait{static_cast<long>(left.count() / 1000), static_cast<long>((left.count() % 1000) * 1000)};
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

std::optional<Socket> accept_connection(Socket listener) {
  SOCKET connection = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  if (connection == INVALID_SOCKET) return std::nullopt;
  return static_cast<Socket>(connection);
}

long receive(Socket connection, char* buffer, std::size_t size) {
  return recv(static_cast<SOCKET>(connection), buffer, static_cast<int>(size), 0);
}

void send_all(Socket connection, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    int wrote = send(static_cast<SOCKET>(connection), data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

void close_socket(Socket socket) { closesocket(static_cast<SOCKET>(socket)); }

}  // namespace loopback

std::expected<void, std::string> open_in_browser(const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return std::unexpected("only web addresses are opened: " + url);
  }
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", windows::to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return std::unexpected("Couldn't open the browser (error " + std::to_string(result) + ")");
  return {};
}

}  // namespace platform
