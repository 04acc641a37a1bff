#pragma once
// The five clients, where each keeps its configuration file, the KESTO_ overrides that
// switch test mode on, and the resolution of a client key into a ResolvedTarget.
#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/target.h"

namespace config {

enum class BaseFolder { roaming_app_data, profile };

struct ClientInfo {
  std::string_view id;
  std::string_view display_name;
  BaseFolder base;
  std::string_view relative_config_path;  // below the base folder, "/" between components
  const char* override_variable;
  std::string_view servers_key;
  FileSyntax syntax;  // of the user file and the app's project files
};

// In the order the interface lists them; the override variables in this order decide the test-mode folder.
inline constexpr std::array<ClientInfo, 5> clients{{
    {"claude-desktop", "Claude Desktop", BaseFolder::roaming_app_data, "Claude/claude_desktop_config.json",
     "KESTO_CLAUDE_DESKTOP_CONFIG", "mcpServers", FileSyntax::strict},
    {"claude-code", "Claude Code", BaseFolder::profile, ".claude.json", "KESTO_CLAUDE_CODE_CONFIG", "mcpServers",
     FileSyntax::strict},
    {"cursor", "Cursor", BaseFolder::profile, ".cursor/mcp.json", "KESTO_CURSOR_CONFIG", "mcpServers",
     FileSyntax::strict},
    {"vscode", "VS Code · Copilot", BaseFolder::roaming_app_data, "Code/User/mcp.json", "KESTO_VSCODE_CONFIG",
     "servers", FileSyntax::comments_and_trailing_commas},
    {"gemini", "Gemini CLI", BaseFolder::profile, ".gemini/settings.json", "KESTO_GEMINI_CONFIG", "mcpServers",
     FileSyntax::comments},
}};

// The client with exactly this id, or nothing.
const ClientInfo* find_client(std::string_view id);

// The client's configuration file: its override when set, else its default place.
std::filesystem::path client_config_path(const ClientInfo& client);

// Claude Desktop's own folder: (Roaming AppData)/Claude, else in the profile folder, else ".".
std::filesystem::path claude_desktop_folder();

// Claude Code's user settings file (~/.claude.json, or its override).
std::filesystem::path claude_code_settings_path();

// Nothing while test mode is off; else the folder of the first override that is set.
std::optional<std::filesystem::path> test_mode_folder();

// The part of a client key before its first ":", with "-test" appended in test mode.
std::string store_key(std::string_view client_key);

// The target of a client key, or the user's sentence saying why it has none.
std::expected<ResolvedTarget, std::string> resolve_target(std::string_view client_key);

}  // namespace config
