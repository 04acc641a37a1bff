#include "platform/loopback.h"

#include "platform/loopback_socket.h"
#include "platform/stop_scope.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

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

// The head of one request on a connection, read for a few seconds at most or until `stop`.
std::optional<std::string> read_target(Socket connection, const std::atomic<bool>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string head;
  char buffer[2048];
  while (head.size() < most_head_bytes && !stop && std::chrono::steady_clock::now() < deadline) {
    if (!wait_readable(connection, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)))) continue;
    long got = receive(connection, buffer, sizeof buffer);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
    if (auto target = request_target(head)) return target;
  }
  return std::nullopt;
}

constexpr std::size_t most_connections = 32;

// Connections accepted and read on threads of their own; each request's target is queued for
// the waiting thread to answer.
class Arrivals {
 public:
  explicit Arrivals(Socket listener) : acceptor_([this, listener] { accept_all(listener); }) {}
  ~Arrivals() {
    stop_ = true;
    acceptor_.join();
    for (auto& reader : readers_) reader.join();
    for (auto& [connection, target] : queue_) close_socket(connection);
  }

  std::optional<std::pair<Socket, std::optional<std::string>>> next(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
    auto arrival = std::move(queue_.front());
    queue_.pop_front();
    return arrival;
  }

 private:
  void accept_all(Socket listener) {
    while (!stop_) {
      if (!wait_readable(listener, std::chrono::steady_clock::now() + std::chrono::milliseconds(100))) continue;
      auto connection = accept_connection(listener);
      if (!connection) continue;
      if (readers_.size() >= most_connections) {
        close_socket(*connection);
        continue;
      }
      readers_.emplace_back([this, socket = *connection] {
        auto target = read_target(socket, stop_);
        std::lock_guard lock(mutex_);
        queue_.emplace_back(socket, std::move(target));
        arrived_.notify_one();
      });
    }
  }

  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::pair<Socket, std::optional<std::string>>> queue_;
  std::vector<std::thread> readers_;  // only the acceptor adds to it, and only it until the end
  std::thread acceptor_;
};

}  // namespace

std::expected<std::string, std::string> LoopbackListener::wait_for(std::string_view path,
                                                                   std::chrono::steady_clock::time_point deadline,
                                                                   const std::function<bool(std::string_view)>& wanted,
                                                                   std::string_view page) {
  Arrivals arrivals(socket_);
  while (std::chrono::steady_clock::now() < deadline) {
    if (stop_requested()) return std::unexpected(std::string("the sign-in was cancelled"));
    auto arrival = arrivals.next(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(200)));
    if (!arrival) continue;
    auto& [connection, target] = *arrival;
    std::string_view seen = target ? std::string_view(*target) : std::string_view();
    const auto question = seen.find('?');
    const std::string_view query = question == std::string_view::npos ? std::string_view() : seen.substr(question + 1);
    const bool on_path = seen.substr(0, question) == path;
    const bool accepted = on_path && wanted(query);
    send_all(connection, accepted  ? html_reply("200 OK", page)
                         : on_path ? html_reply("400 Bad Request", "This isn't the sign-in Morvane is waiting for.")
                                   : html_reply("404 Not Found", "Not found"));
    close_socket(connection);
    if (accepted) return std::string(query);
  }
  return std::unexpected(std::string("no answer came back from the browser in time"));
}

}  // namespace platform
