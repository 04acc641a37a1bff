#include "platform/loopback.h"

#include "platform/loopback_socket.h"

namespace platform {
namespace {

using namespace loopback;

constexpr std::size_t most_head_bytes = 16 * 1024;

// The target of "GET /path?query HTTP/1.1" once the request's head has arrived; nothing until then.
std::optional<std::string> request_target(std::string_view head) {
  if (head.find("\r\n\r\n") == std::string_view::npos && head.find("\n\n") == std::string_view::npos) return std::nullopt;
  auto first_space = head.find(' ');
  auto second_space = head.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::string();
  if (head.substr(0, first_space) != "GET") return std::string();
  return std::string(head.substr(first_space + 1, second_space - first_space - 1));
}

std::string html_reply(std::string_view status, std::string_view page) {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + std::string(page);
}

// The head of one request on a connection, read for at most a few seconds.
std::optional<std::string> read_target(Socket connection) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string head;
  char buffer[2048];
  while (head.size() < most_head_bytes && wait_readable(connection, deadline)) {
    long got = receive(connection, buffer, sizeof buffer);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
    if (auto target = request_target(head)) return target;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> LoopbackListener::wait_for(std::string_view path,
                                                                   std::chrono::steady_clock::time_point deadline,
                                                                   std::string_view page) {
  while (wait_readable(socket_, deadline)) {
    auto connection = accept_connection(socket_);
    if (!connection) continue;
    auto target = read_target(*connection);
    std::string_view seen = target ? std::string_view(*target) : std::string_view();
    const bool wanted = seen.substr(0, seen.find('?')) == path;
    send_all(*connection, wanted ? html_reply("200 OK", page) : html_reply("404 Not Found", "Not found"));
    close_socket(*connection);
    if (wanted) return std::string(seen.find('?') == std::string_view::npos ? "" : seen.substr(seen.find('?') + 1));
  }
  return std::unexpected(std::string("no answer came back from the browser in time"));
}

}  // namespace platform
