#include "lib/runs.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace commands {
namespace {

struct Runs {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>, std::less<>> running;
  // A Cancel can overtake its run on the way to the worker threads: the last few are kept.
  std::deque<std::string> early;
};

constexpr std::size_t kept_early_cancels = 64;

Runs& runs() {
  static Runs all;
  return all;
}

}  // namespace

CancellableRun::CancellableRun(std::string id) : id_(std::move(id)), stop_(std::make_shared<std::atomic<bool>>(false)) {
  if (id_.empty()) return;
  Runs& all = runs();
  std::lock_guard lock(all.mutex);
  if (auto early = std::ranges::find(all.early, id_); early != all.early.end()) {
    all.early.erase(early);
    stop_->store(true);
  }
  all.running.insert_or_assign(id_, stop_);
}

CancellableRun::~CancellableRun() {
  if (id_.empty()) return;
  Runs& all = runs();
  std::lock_guard lock(all.mutex);
  if (auto found = all.running.find(id_); found != all.running.end() && found->second == stop_) all.running.erase(found);
}

void cancel_run(std::string_view id) {
  Runs& all = runs();
  std::lock_guard lock(all.mutex);
  if (auto found = all.running.find(id); found != all.running.end()) {
    found->second->store(true);
    return;
  }
  all.early.emplace_back(id);
  if (all.early.size() > kept_early_cancels) all.early.pop_front();
}

}  // namespace commands
