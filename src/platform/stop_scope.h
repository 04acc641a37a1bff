#pragma once
// A user's Cancel for the slow work of one thread (a server's test, a tool call): the blocking
// waits below it (HTTP requests, a child's answer, the browser's sign-in) end early once the
// flag in scope turns true.
#include <atomic>

namespace platform {

// The flag of the innermost scope on this thread; nothing outside every scope.
const std::atomic<bool>* current_stop();

bool stop_requested();

class StopScope {
 public:
  explicit StopScope(const std::atomic<bool>* flag);
  ~StopScope();
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

}  // namespace platform
