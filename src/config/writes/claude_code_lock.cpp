#include "config/writes/claude_code_lock.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

bool is_stale(const fs::path& folder, std::chrono::milliseconds stale_after) {
  auto touched = platform::modified_at(folder);
  return touched && Clock::now() - *touched > stale_after;
}

}  // namespace

fs::path claude_code_settings_path() {
  auto named = platform::environment_variable(claude_code_settings_variable);
  if (named && !named->empty()) return platform::path_from_utf8(*named);
  return platform::profile_folder().value_or(fs::path(".")) / std::string(claude_code_settings_name);
}

HeldLockFolder::HeldLockFolder(fs::path folder, LockTimes times)
    : folder_(std::move(folder)), times_(times), refresher_([this] { keep_fresh(); }) {}

HeldLockFolder::~HeldLockFolder() {
  {
    std::lock_guard guard(mutex_);
    done_ = true;
  }
  released_.notify_all();
  refresher_.join();
  std::error_code ec;
  fs::remove(folder_, ec);
}

void HeldLockFolder::keep_fresh() {
  std::unique_lock guard(mutex_);
  while (!released_.wait_for(guard, times_.refresh_every, [this] { return done_; })) {
    platform::set_modified_at(folder_, Clock::now());
  }
}

std::expected<std::unique_ptr<HeldLockFolder>, std::string> take_lock_folder(const fs::path& folder,
                                                                             LockTimes times) {
  const auto deadline = std::chrono::steady_clock::now() + times.give_up_after;
  while (true) {
    std::error_code ec;
    if (fs::create_directory(folder, ec)) return std::make_unique<HeldLockFolder>(folder, times);
    if (ec && ec != std::errc::file_exists) {
      return std::unexpected("Could not lock " + platform::path_to_utf8(folder) + ": " + ec.message());
    }
    if (is_stale(folder, times.stale_after)) {
      fs::remove(folder, ec);
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected("Claude Code kept " + platform::path_to_utf8(fs::path(folder).replace_extension()) +
                             " locked while it was being saved; nothing was changed. Try again.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace config
