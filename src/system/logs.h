#pragma once
// Claude Desktop's log of each MCP server it starts: (Claude folder)/logs/mcp-server-{name}.log.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace system_services {

inline constexpr std::uint64_t shown_log_bytes = 65536;

std::filesystem::path server_log_path(std::string_view name);

// The last limit bytes of the server's log as text (invalid UTF-8 replaced), or the
// "No log yet" notice; fails for a name that would leave the logs folder, or an unreadable file.
std::expected<std::string, std::string> read_log_tail(std::string_view name, std::uint64_t limit);

}  // namespace system_services
