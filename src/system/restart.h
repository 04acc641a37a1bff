#pragma once
// Closing Claude Desktop, waiting until it is gone, and starting it again.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace system_services {

struct RestartTimings {
  std::chrono::milliseconds close_deadline{20000};
  std::chrono::milliseconds poll{300};
  std::chrono::milliseconds pause_after_close{600};
};

// The wall-clock time in milliseconds taken just before Claude Desktop is started again.
std::expected<std::uint64_t, std::string> restart_claude(const RestartTimings& timings = {});

}  // namespace system_services
