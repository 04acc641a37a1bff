#include "system/logs.h"

#include "config/apps/registry.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace system_services {

std::filesystem::path server_log_path(std::string_view name) {
  return config::claude_desktop_folder() / "logs" /
         platform::path_from_utf8("mcp-server-" + std::string(name) + ".log");
}

std::expected<std::string, std::string> read_log_tail(std::string_view name, std::uint64_t limit) {
  // A NUL would end the file name early and name another file.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos || name.starts_with('.')) {
    return std::unexpected(std::string("Invalid server name"));
  }
  const std::filesystem::path path = server_log_path(name);
  auto tail = platform::read_file_tail(path, limit);
  if (!tail) return std::unexpected(tail.error());
  if (!tail->has_value()) {
    return "No log yet for \"" + std::string(name) + "\".\nClaude writes " + platform::path_to_utf8(path) +
           " after it starts this server.";
  }
  return platform::repaired_utf8(**tail);
}

}  // namespace system_services
