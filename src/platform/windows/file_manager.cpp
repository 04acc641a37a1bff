#include "platform/file_manager.h"

#include "platform/windows/processes.h"

namespace platform {

// explorer answers with a non-zero exit status even when it did what was asked: only a
// failure to start it counts.
std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& item) {
  auto ran = windows::run_and_capture(L"explorer", {L"/select," + item.native()});
  if (!ran) return std::unexpected(ran.error());
  return {};
}

std::string file_manager_name() { return "File Explorer"; }

}  // namespace platform
