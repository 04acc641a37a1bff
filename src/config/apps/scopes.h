#pragma once
// Scoped client keys (app:scope:{folder}): Claude Code's local and project scopes and the
// project files of Cursor, VS Code and Gemini CLI; the project key and project-file rule
// they share; and the claude_code_scopes command.
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/apps/target.h"
#include "config/formats/json/json_reader.h"

namespace config {

// The first 12 hex digits of the 64-bit FNV-1a hash of the folder text's UTF-8 bytes.
std::string project_key(std::string_view folder);

// The folder joined with the app's relative project file, or its place under the test-mode folder.
std::filesystem::path project_file(std::string_view folder, std::string_view relative_file);

// The relative project file of an app (".mcp.json", ".cursor/mcp.json", …), or nothing.
std::optional<std::string_view> relative_project_file(std::string_view app_id);

struct ClientInfo;

// The target of a key app:scope:{folder} of the app's row, or the reason it has none.
std::expected<ResolvedTarget, std::string> resolve_scoped_target(const ClientInfo& client, std::string_view client_key);

// {user_count, projects: [{path, name, local_count, shared_count, exists}]}, projects by name.
std::expected<boost::json::object, std::string> claude_code_scopes();

// The members of ~/.claude.json that hold servers and their switches: the user's, each project's
// own, and each project's list of its shared servers switched off. Reading only these leaves out
// the projects' histories, most of a big file.
const MemberPaths& claude_code_server_members();

// The same from Claude Code's settings already read (claude_code_server_members is enough).
boost::json::object claude_code_scopes_in(const boost::json::object& settings);

// A project of Claude Code's settings; its texts are the settings' own.
struct ClaudeCodeProject {
  std::string_view path;
  std::string_view name;
  std::size_t local_count = 0;  // servers of the local scope
  bool exists = false;          // see project_folder_exists
};

// The projects of Claude Code's settings already read, by name; no project's own file is read.
std::vector<ClaudeCodeProject> claude_code_projects_in(const boost::json::object& settings);

// A project's .mcp.json, when it can be read and holds servers (Claude Code's project scope).
std::optional<boost::json::object> claude_code_shared_file(std::string_view folder);

// The last component of a folder text (slash and backslash both separate), or the whole text.
std::string_view folder_name(std::string_view folder);

// Whether a project folder counts as existing: it is a folder, or test mode is on.
bool project_folder_exists(std::string_view folder);

}  // namespace config
