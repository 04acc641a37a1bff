#include "platform/loopback_request.h"

namespace platform {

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

}  // namespace platform
