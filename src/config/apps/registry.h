#pragma once
// The client apps: one row each, saying where the app keeps its file, what syntax and shape its
// entries have and how it switches a server off; the KESTO_ overrides that switch test mode
// on; and the resolution of a client key into a ResolvedTarget.
#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/apps/target.h"
#include "config/writes/claude_code_lock.h"

namespace config {

enum class BaseFolder {
  roaming_app_data,
  local_app_data,  // (Local AppData) on Windows; $XDG_DATA_HOME elsewhere
  profile,
  xdg_config,       // $XDG_CONFIG_HOME, else .config in the profile folder, on every system
  variable_folder,  // the folder the location's variable names (the location is skipped when it is unset)
  variable_file,    // the file the location's variable names (likewise)
};

// The systems a location applies on: a few apps keep their file in AppData on Windows and in
// ~/.config elsewhere.
enum class Systems { all, windows, others };

// One place an app may keep its file: `relative` below the base folder, "/" between components.
struct Location {
  BaseFolder base;
  std::string_view relative;
  const char* variable = nullptr;
  Systems systems = Systems::all;
};

// How an app tells that a server is switched off.
enum class OffSwitch {
  store,        // it can't: the entry moves to the program's own store
  native_list,  // a list of names, in its file or a file beside it
  entry_flag,   // a member inside the entry
};

struct ClientInfo {
  std::string_view id;
  std::string_view display_name;
  // Where the file is: the first location whose variable is set or whose file exists; when
  // none exists, the first that applies (where the file is then created).
  std::span<const Location> locations;
  const char* override_variable;
  FileSyntax syntax;  // of the user file and the app's project files
  std::string_view servers_key;
  std::string_view project_file;  // below a project's folder; empty when the app has none
  OffSwitch off_switch;
  // native_list: the list's file beside the app's file (empty: the same file) and its key path.
  std::string_view native_list_file = {};
  std::string_view native_list_keys = {};  // "." between keys
  EntryFlag flag = {};                     // entry_flag
  EntryDialect dialect = EntryDialect::as_written;
  // The page converts this app's entries itself when it adds and edits them, so the commands
  // that list and write entries take them as written; a copy between apps still converts them.
  bool page_converts = false;
};

namespace locations {
inline constexpr Location claude_desktop[] = {{BaseFolder::roaming_app_data, "Claude/claude_desktop_config.json"}};
inline constexpr Location claude_code[] = {{BaseFolder::profile, claude_code_settings_name}};
inline constexpr Location cursor[] = {{BaseFolder::profile, ".cursor/mcp.json"}};
inline constexpr Location vscode[] = {{BaseFolder::roaming_app_data, "Code/User/mcp.json"}};
inline constexpr Location gemini[] = {{BaseFolder::profile, ".gemini/settings.json"}};
inline constexpr Location codex[] = {{BaseFolder::variable_folder, "config.toml", "CODEX_HOME"},
                                     {BaseFolder::profile, ".codex/config.toml"}};
inline constexpr Location copilot[] = {{BaseFolder::variable_folder, "mcp-config.json", "COPILOT_HOME"},
                                       {BaseFolder::profile, ".copilot/mcp-config.json"}};
inline constexpr Location opencode[] = {{BaseFolder::xdg_config, "opencode/opencode.json"},
                                        {BaseFolder::xdg_config, "opencode/opencode.jsonc"}};
// Cline 4 keeps its file in its own folder; older versions in VS Code's storage for the extension.
inline constexpr Location cline[] = {
    {BaseFolder::variable_file, "", "CLINE_MCP_SETTINGS_PATH"},
    {BaseFolder::profile, ".cline/data/settings/cline_mcp_settings.json"},
    {BaseFolder::roaming_app_data, "Code/User/globalStorage/saoudrizwan.claude-dev/settings/cline_mcp_settings.json"}};
inline constexpr Location windsurf[] = {{BaseFolder::profile, ".codeium/windsurf/mcp_config.json"}};
// Zed's folder is "Zed" on Windows, which the system finds under either case.
inline constexpr Location zed[] = {{BaseFolder::roaming_app_data, "zed/settings.json"}};
inline constexpr Location antigravity[] = {{BaseFolder::profile, ".gemini/antigravity/mcp_config.json"}};
inline constexpr Location kiro[] = {{BaseFolder::profile, ".kiro/settings/mcp.json"}};
inline constexpr Location qwen[] = {{BaseFolder::profile, ".qwen/settings.json"}};
inline constexpr Location goose[] = {
    {BaseFolder::roaming_app_data, "Block/goose/config/config.yaml", nullptr, Systems::windows},
    {BaseFolder::xdg_config, "goose/config.yaml", nullptr, Systems::others}};
inline constexpr Location amp[] = {{BaseFolder::roaming_app_data, "amp/settings.json", nullptr, Systems::windows},
                                   {BaseFolder::xdg_config, "amp/settings.json", nullptr, Systems::others}};
inline constexpr Location factory[] = {{BaseFolder::profile, ".factory/mcp.json"}};
inline constexpr Location kilo[] = {{BaseFolder::xdg_config, "kilo/kilo.jsonc"}, {BaseFolder::xdg_config, "kilo/kilo.json"}};
inline constexpr Location lmstudio[] = {{BaseFolder::profile, ".lmstudio/mcp.json"}};
inline constexpr Location warp[] = {{BaseFolder::profile, ".warp/.mcp.json"}};
inline constexpr Location junie[] = {{BaseFolder::profile, ".junie/mcp/mcp.json"}};
inline constexpr Location trae[] = {{BaseFolder::roaming_app_data, "Trae/User/mcp.json"}};
// Visual Studio exists on Windows only; elsewhere the file is one no app reads.
inline constexpr Location visual_studio[] = {{BaseFolder::profile, ".mcp.json"}};
inline constexpr Location crush[] = {{BaseFolder::local_app_data, "crush/crush.json", nullptr, Systems::windows},
                                     {BaseFolder::xdg_config, "crush/crush.json", nullptr, Systems::others}};
inline constexpr Location augment[] = {{BaseFolder::profile, ".augment/settings.json"}};
}  // namespace locations

// In the order the interface lists them; the override variables in this order decide the test-mode folder.
inline constexpr std::array<ClientInfo, 25> clients{{
    {"claude-desktop", "Claude Desktop", locations::claude_desktop, "KESTO_CLAUDE_DESKTOP_CONFIG", FileSyntax::strict,
     "mcpServers", "", OffSwitch::store, "", "", {}, EntryDialect::claude_desktop, true},
    {"claude-code", "Claude Code", locations::claude_code, claude_code_settings_variable, FileSyntax::strict, "mcpServers",
     ".mcp.json", OffSwitch::store, "", "", {}, EntryDialect::claude_code, true},
    {"cursor", "Cursor", locations::cursor, "KESTO_CURSOR_CONFIG", FileSyntax::strict, "mcpServers",
     ".cursor/mcp.json", OffSwitch::store, "", "", {}, EntryDialect::cursor, true},
    {"vscode", "VS Code · Copilot", locations::vscode, "KESTO_VSCODE_CONFIG", FileSyntax::comments_and_trailing_commas,
     "servers", ".vscode/mcp.json", OffSwitch::store, "", "", {}, EntryDialect::vscode, true},
    {"gemini", "Gemini CLI", locations::gemini, "KESTO_GEMINI_CONFIG", FileSyntax::comments, "mcpServers",
     ".gemini/settings.json", OffSwitch::native_list, "", "mcp.excluded", {}, EntryDialect::gemini, true},
    {"codex", "Codex CLI", locations::codex, "KESTO_CODEX_CONFIG", FileSyntax::toml, "mcp_servers",
     ".codex/config.toml", OffSwitch::entry_flag, "", "", {"enabled", false}, EntryDialect::codex},
    {"copilot", "GitHub Copilot CLI", locations::copilot, "KESTO_COPILOT_CONFIG", FileSyntax::strict, "mcpServers", "",
     OffSwitch::native_list, "settings.json", "disabledMcpServers", {}, EntryDialect::copilot},
    {"opencode", "opencode", locations::opencode, "KESTO_OPENCODE_CONFIG", FileSyntax::comments, "mcp",
     "opencode.json", OffSwitch::entry_flag, "", "", {"enabled", false}, EntryDialect::opencode},
    {"cline", "Cline", locations::cline, "KESTO_CLINE_CONFIG", FileSyntax::strict, "mcpServers", "",
     OffSwitch::entry_flag, "", "", {"disabled", true}, EntryDialect::cline},
    {"windsurf", "Windsurf", locations::windsurf, "KESTO_WINDSURF_CONFIG", FileSyntax::strict, "mcpServers", "",
     OffSwitch::store, "", "", {}, EntryDialect::windsurf},
    {"zed", "Zed", locations::zed, "KESTO_ZED_CONFIG", FileSyntax::comments, "context_servers", ".zed/settings.json",
     OffSwitch::entry_flag, "", "", {"enabled", false}, EntryDialect::zed},
    {"antigravity", "Antigravity", locations::antigravity, "KESTO_ANTIGRAVITY_CONFIG", FileSyntax::strict, "mcpServers",
     "", OffSwitch::store, "", "", {}, EntryDialect::windsurf},
    {"kiro", "Kiro", locations::kiro, "KESTO_KIRO_CONFIG", FileSyntax::strict, "mcpServers", ".kiro/settings/mcp.json",
     OffSwitch::entry_flag, "", "", {"disabled", true}, EntryDialect::typeless},
    {"qwen", "Qwen Code", locations::qwen, "KESTO_QWEN_CONFIG", FileSyntax::comments, "mcpServers",
     ".qwen/settings.json", OffSwitch::store, "", "", {}, EntryDialect::gemini},
    {"goose", "Goose", locations::goose, "KESTO_GOOSE_CONFIG", FileSyntax::yaml, "extensions", "",
     OffSwitch::entry_flag, "", "", {"enabled", false, true}, EntryDialect::goose},
    {"amp", "Amp", locations::amp, "KESTO_AMP_CONFIG", FileSyntax::comments_and_trailing_commas, "amp.mcpServers",
     ".amp/settings.json", OffSwitch::store, "", "", {}, EntryDialect::typeless},
    {"factory", "Factory Droid", locations::factory, "KESTO_FACTORY_CONFIG", FileSyntax::strict, "mcpServers",
     ".factory/mcp.json", OffSwitch::entry_flag, "", "", {"disabled", true}, EntryDialect::factory},
    {"kilo", "Kilo Code", locations::kilo, "KESTO_KILO_CONFIG", FileSyntax::comments, "mcp", "kilo.jsonc",
     OffSwitch::entry_flag, "", "", {"enabled", false}, EntryDialect::opencode},
    {"lmstudio", "LM Studio", locations::lmstudio, "KESTO_LMSTUDIO_CONFIG", FileSyntax::strict, "mcpServers", "",
     OffSwitch::store, "", "", {}, EntryDialect::typeless},
    {"warp", "Warp", locations::warp, "KESTO_WARP_CONFIG", FileSyntax::strict, "mcpServers", ".warp/.mcp.json",
     OffSwitch::store, "", "", {}, EntryDialect::warp},
    {"junie", "Junie", locations::junie, "KESTO_JUNIE_CONFIG", FileSyntax::strict, "mcpServers", ".junie/mcp/mcp.json",
     OffSwitch::store, "", "", {}, EntryDialect::typeless},
    {"trae", "Trae", locations::trae, "KESTO_TRAE_CONFIG", FileSyntax::strict, "mcpServers", ".trae/mcp.json",
     OffSwitch::store, "", "", {}, EntryDialect::typeless},
    {"visualstudio", "Visual Studio", locations::visual_studio, "KESTO_VISUALSTUDIO_CONFIG",
     FileSyntax::comments_and_trailing_commas, "servers", ".vs/mcp.json", OffSwitch::store, "", "", {},
     EntryDialect::vscode},
    {"crush", "Crush", locations::crush, "KESTO_CRUSH_CONFIG", FileSyntax::strict, "mcp", ".crush.json",
     OffSwitch::entry_flag, "", "", {"disabled", true}, EntryDialect::crush},
    {"augment", "Augment (Auggie CLI)", locations::augment, "KESTO_AUGMENT_CONFIG", FileSyntax::strict, "mcpServers",
     "", OffSwitch::store, "", "", {}, EntryDialect::claude_code},
}};

// The client with exactly this id, or nothing.
const ClientInfo* find_client(std::string_view id);

// The client a client key names (the part before its first ":"), or nothing.
const ClientInfo* client_of_key(std::string_view client_key);

// The client's configuration file: its override when set, else its place (see ClientInfo::locations).
std::filesystem::path client_config_path(const ClientInfo& client);

// Claude Desktop's own folder: (Roaming AppData)/Claude, else in the profile folder, else ".".
std::filesystem::path claude_desktop_folder();


// Nothing while test mode is off; else the folder of the first override that is set.
std::optional<std::filesystem::path> test_mode_folder();

// The part of a client key before its first ":", with "-test" appended in test mode.
std::string store_key(std::string_view client_key);

// The target of an app's own (user) file, for the key it was asked under.
std::expected<ResolvedTarget, std::string> plain_target(const ClientInfo& client, std::string_view client_key);

// The keys of a native_list row, split at ".".
KeyPath native_list_path(const ClientInfo& client);

// What a target of this client's has beyond its file: its dialect and its off-switch (flag or
// list of names). config_path and backups_dir must be set.
void describe_entries(const ClientInfo& client, ResolvedTarget& target, Sharing sharing);

}  // namespace config
