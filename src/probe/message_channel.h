#pragma once
// A queue from one reader thread to the test driver, with a receive that waits until a deadline.
#include <boost/json/value.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace probe {

class MessageChannel {
 public:
  using Clock = std::chrono::steady_clock;

  void send(boost::json::value message) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
    ready_.notify_one();
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_one();
  }

  // Closes the channel because the reading failed; receive then reports the reason.
  void fail(std::string reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
    closed_ = true;
    ready_.notify_one();
  }

  enum class Status { message, timed_out, closed, failed };

  // Why the reading failed, once receive has answered Status::failed.
  std::string failure() {
    std::lock_guard lock(mutex_);
    return failure_.value_or("");
  }

  // The next message; or why there is none: the deadline passed, or the channel closed empty.
  Status receive(Clock::time_point deadline, boost::json::value& message) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty() || closed_; })) return Status::timed_out;
    if (queue_.empty()) return failure_ ? Status::failed : Status::closed;
    message = std::move(queue_.front());
    queue_.pop_front();
    return Status::message;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<boost::json::value> queue_;
  bool closed_ = false;
  std::optional<std::string> failure_;
};

}  // namespace probe
