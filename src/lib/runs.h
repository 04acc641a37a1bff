#pragma once
// The runs the page may cancel (a server's test, a tool call), by the id the page gave each.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace commands {

// Registers a run for its lifetime; without an id it can't be cancelled and registers nothing.
class CancellableRun {
 public:
  explicit CancellableRun(std::string id);
  ~CancellableRun();
  CancellableRun(const CancellableRun&) = delete;
  CancellableRun& operator=(const CancellableRun&) = delete;

  const std::atomic<bool>* stop() const { return stop_.get(); }

 private:
  std::string id_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

// Cancels the run with that id; one that has not started yet starts cancelled.
void cancel_run(std::string_view id);

}  // namespace commands
