#pragma once
// Claude Code guards its writes of ~/.claude.json with a lock folder beside it
// (~/.claude.json.lock). We take the same lock while we write that file, by Claude Code's own
// rule: a lock folder not touched for longer than the stale time was left by a process that
// died and is removed at once; a fresh one is waited for until it goes stale. While we hold
// it, its time is refreshed so that Claude Code never takes our lock for a stale one.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace config {

struct LockTimes {
  std::chrono::milliseconds stale_after{10000};
  std::chrono::milliseconds refresh_every{5000};
  std::chrono::milliseconds give_up_after{30000};  // a live holder that keeps its lock fresh this long
};

// A held lock folder: refreshed while it lives, removed when it is destroyed.
class HeldLockFolder {
 public:
  HeldLockFolder(std::filesystem::path folder, LockTimes times);
  HeldLockFolder(const HeldLockFolder&) = delete;
  HeldLockFolder& operator=(const HeldLockFolder&) = delete;
  ~HeldLockFolder();

 private:
  void keep_fresh();

  std::filesystem::path folder_;
  LockTimes times_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
  std::thread refresher_;
};

// The file the lock guards: ~/.claude.json, or the file the test variable names. The app table
// places Claude Code's file by the same two names.
inline constexpr const char* claude_code_settings_variable = "KESTO_CLAUDE_CODE_CONFIG";
inline constexpr std::string_view claude_code_settings_name = ".claude.json";
std::filesystem::path claude_code_settings_path();

// Waits for and takes the lock folder by the rule above. Fails with the user's sentence when a
// live holder keeps it past give_up_after, or when the folder can't be made.
std::expected<std::unique_ptr<HeldLockFolder>, std::string> take_lock_folder(const std::filesystem::path& folder,
                                                                             LockTimes times = {});

}  // namespace config
