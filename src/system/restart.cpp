#include "system/restart.h"

#include <thread>

#include "platform/claude_process.h"

namespace system_services {
namespace {

using Clock = std::chrono::steady_clock;

std::expected<void, std::string> close_claude(const RestartTimings& timings) {
  platform::request_claude_close();
  const auto deadline = Clock::now() + timings.close_deadline;
  while (platform::is_claude_running()) {
    if (Clock::now() > deadline) {
      return std::unexpected(std::string("Claude didn't close. Close it from the system tray, then open it again."));
    }
    std::this_thread::sleep_for(timings.poll);
  }
  std::this_thread::sleep_for(timings.pause_after_close);
  return {};
}

std::uint64_t now_ms() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

std::expected<std::uint64_t, std::string> restart_claude(const RestartTimings& timings) {
  if (platform::is_claude_running()) {
    if (auto closed = close_claude(timings); !closed) return std::unexpected(closed.error());
  }
  const std::uint64_t restarted_at = now_ms();
  auto started = platform::start_claude();
  switch (started.outcome) {
    case platform::ClaudeStart::Outcome::started: return restarted_at;
    case platform::ClaudeStart::Outcome::not_installed:
      return std::unexpected("Claude was closed but couldn't be reopened automatically. Open it from " +
                             platform::applications_menu() + ".");
    case platform::ClaudeStart::Outcome::failed: return std::unexpected("Couldn't open Claude: " + started.reason);
  }
  return restarted_at;
}

}  // namespace system_services
