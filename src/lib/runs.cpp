#include "lib/runs.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace commands {

namespace json = boost::json;

struct RunState {
  std::atomic<bool> stop = false;
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  std::int64_t last_question = 0;
  std::optional<json::object> question;  // the params of the question waiting for its answer
  std::optional<json::object> answer;
};

namespace {

struct Runs {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<RunState>, std::less<>> running;
  // A Cancel can overtake its run on the way to the worker threads: the last few are kept.
  std::deque<std::string> early;
};

constexpr std::size_t kept_early_cancels = 64;
constexpr std::chrono::milliseconds stop_check{100};

Runs& runs() {
  static Runs all;
  return all;
}

std::shared_ptr<RunState> find_run(std::string_view id) {
  Runs& all = runs();
  std::lock_guard lock(all.mutex);
  auto found = all.running.find(id);
  return found == all.running.end() ? nullptr : found->second;
}

}  // namespace

CancellableRun::CancellableRun(std::string id) : id_(std::move(id)), state_(std::make_shared<RunState>()) {
  if (id_.empty()) return;
  Runs& all = runs();
  std::lock_guard lock(all.mutex);
  if (auto early = std::ranges::find(all.early, id_); early != all.early.end()) {
    all.early.erase(early);
    state_->stop = true;
  }
  all.running.insert_or_assign(id_, state_);
}

CancellableRun::~CancellableRun() {
  {
    std::lock_guard lock(state_->mutex);
    state_->ended = true;
  }
  state_->changed.notify_all();
  if (id_.empty()) return;
  Runs& all = runs();
  std::lock_guard lock(all.mutex);
  if (auto found = all.running.find(id_); found != all.running.end() && found->second == state_) all.running.erase(found);
}

const std::atomic<bool>* CancellableRun::stop() const { return &state_->stop; }

json::object CancellableRun::ask(const json::object& params, std::chrono::milliseconds limit) const {
  RunState& state = *state_;
  std::unique_lock lock(state.mutex);
  // A copy of its own: the question's message lives in its reader's memory, which another thread
  // may not share.
  state.question.emplace(params, json::storage_ptr());
  state.answer.reset();
  ++state.last_question;
  state.changed.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!state.answer && !state.stop && std::chrono::steady_clock::now() < deadline) {
    state.changed.wait_for(lock, stop_check);
  }
  state.question.reset();
  json::object answer = state.answer.value_or(json::object{{"action", "cancel"}});
  state.answer.reset();
  return answer;
}

void cancel_run(std::string_view id) {
  if (auto state = find_run(id)) {
    state->stop = true;
    state->changed.notify_all();
    return;
  }
  Runs& all = runs();
  std::lock_guard lock(all.mutex);
  all.early.emplace_back(id);
  if (all.early.size() > kept_early_cancels) all.early.pop_front();
}

json::object next_question(std::string_view id, std::chrono::milliseconds wait) {
  json::object answer;
  answer["question"] = nullptr;
  answer["running"] = false;
  auto state = find_run(id);
  if (!state) return answer;
  std::unique_lock lock(state->mutex);
  state->changed.wait_for(lock, wait, [&] { return state->question.has_value() || state->ended; });
  if (state->question) {
    json::object question;
    question["id"] = state->last_question;
    question["params"] = *state->question;
    answer["question"] = std::move(question);
  }
  answer["running"] = !state->ended;
  return answer;
}

void answer_question(std::string_view id, std::int64_t question, json::object answer) {
  auto state = find_run(id);
  if (!state) return;
  {
    std::lock_guard lock(state->mutex);
    if (!state->question || state->last_question != question) return;
    state->answer = std::move(answer);
  }
  state->changed.notify_all();
}

}  // namespace commands
