#pragma once
// The runs the page may cancel (a server's test, a tool call), by the id the page gave each, and
// the questions a run's server puts to the user while it waits.
#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace commands {

struct RunState;

// Registers a run for its lifetime; without an id it can't be cancelled and registers nothing.
class CancellableRun {
 public:
  explicit CancellableRun(std::string id);
  ~CancellableRun();
  CancellableRun(const CancellableRun&) = delete;
  CancellableRun& operator=(const CancellableRun&) = delete;

  const std::atomic<bool>* stop() const;

  // Puts a form question (an elicitation's params) to the page and waits for the user's answer:
  // {"action": "accept", "content": …}, "decline", or "cancel" when the run is cancelled or
  // nobody answers within the limit.
  boost::json::object ask(const boost::json::object& params,
                          std::chrono::milliseconds limit = std::chrono::minutes(10)) const;

 private:
  std::string id_;
  std::shared_ptr<RunState> state_;
};

// Cancels the run with that id; one that has not started yet starts cancelled.
void cancel_run(std::string_view id);

// The question the run waits on, waiting up to `wait` for one: {"question": {id, params} or
// null, "running": whether the run still runs}.
boost::json::object next_question(std::string_view id, std::chrono::milliseconds wait);

// Answers the run's question of that id; an answer to a question no longer asked is dropped.
void answer_question(std::string_view id, std::int64_t question, boost::json::object answer);

}  // namespace commands
