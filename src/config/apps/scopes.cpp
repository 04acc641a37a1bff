#include "config/apps/scopes.h"

#include <unordered_map>

#include "config/apps/registry.h"
#include "config/formats/documents.h"
#include "config/formats/json/document_arena.h"
#include "config/formats/json/json_reader.h"
#include "config/formats/json/name_order.h"
#include "config/writes/app_data.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace config {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Where ~/.claude.json lists a project's shared (.mcp.json) servers that are switched off.
constexpr std::string_view project_off_list = "disabledMcpjsonServers";

struct ScopedKey {
  const ClientInfo& client;
  std::string_view scope;
  std::string_view folder;
};

std::expected<ScopedKey, std::string> split_scoped_key(const ClientInfo& client, std::string_view key) {
  auto first = client.id.size();
  auto second = key.find(':', first + 1);
  if (second == std::string_view::npos) return std::unexpected(std::string("Missing project path"));
  ScopedKey parts{client, key.substr(first + 1, second - first - 1), key.substr(second + 1)};
  if (!platform::is_absolute_folder_text(parts.folder) || parts.folder.find("..") != std::string_view::npos) {
    return std::unexpected("Invalid project path \"" + std::string(parts.folder) + "\"");
  }
  std::error_code ec;  // a path the system can't take (too long, say) is a folder that isn't there
  if (parts.scope == "project" && !test_mode_folder() && !fs::is_directory(platform::path_from_utf8(parts.folder), ec)) {
    return std::unexpected("The project folder " + std::string(parts.folder) + " doesn't exist anymore");
  }
  return parts;
}

std::size_t member_count(const json::object& object, std::string_view key) {
  const json::value* member = object.if_contains(key);
  return member && member->is_object() ? member->get_object().size() : 0;
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// opencode reads its project file as opencode.json or, with comments, opencode.jsonc.
std::string project_file_of(const ClientInfo& client, std::string_view folder) {
  std::string relative(client.project_file);
  if (client.syntax == FileSyntax::comments && relative.ends_with(".json")) {
    std::string commented = relative + "c";
    if (!file_exists(project_file(folder, relative)) && file_exists(project_file(folder, commented))) return commented;
  }
  return relative;
}

ResolvedTarget project_target(const ScopedKey& key, const fs::path& data, const std::string& store) {
  const ClientInfo& client = key.client;
  std::string suffix = store + "-project-" + project_key(key.folder);
  ResolvedTarget target;
  target.config_path = project_file(key.folder, project_file_of(client, key.folder));
  target.servers_path = {std::string(client.servers_key)};
  target.disabled_store_path = data / "disabled" / platform::path_from_utf8(suffix + ".json");
  target.backups_dir = data / "backups" / platform::path_from_utf8(suffix);
  target.config_sharing = Sharing::with_project;
  target.project_folder = project_file(key.folder, "file").parent_path();
  describe_entries(client, target, Sharing::with_project);
  return target;
}

ResolvedTarget claude_code_target(const ScopedKey& key, const fs::path& data, const std::string& store) {
  const fs::path settings = claude_code_settings_path();
  const fs::path user_backups = data / "backups" / platform::path_from_utf8(store);
  const std::string folder(key.folder);
  if (key.scope == "project") {
    ResolvedTarget target = project_target(key, data, store);
    target.native_disable = NativeDisable{settings, {"projects", folder, std::string(project_off_list)}, user_backups};
    return target;
  }
  ResolvedTarget target;
  target.config_path = settings;
  target.servers_path = {"projects", folder, "mcpServers"};
  target.disabled_store_path =
      data / "disabled" / platform::path_from_utf8(store + "-local-" + project_key(key.folder) + ".json");
  target.backups_dir = user_backups;
  target.claude_settings_file = true;
  return target;
}

// project_folder_exists for many folders: the thousands of projects of a long-used ~/.claude.json
// are often whole trees since removed, and a folder whose parent is gone is gone, so each parent
// is looked at once.
class FolderLooks {
 public:
  bool exists(std::string_view folder) {
    if (all_exist_) return true;
    const fs::path path = platform::path_from_utf8(folder);
    const fs::path parent = path.parent_path();
    if (parent != path && !parent.empty()) {
      auto [looked, added] = parents_.try_emplace(parent.native());
      if (added) looked->second = is_folder(parent);
      if (!looked->second) return false;
    }
    return is_folder(path);
  }

 private:
  bool all_exist_ = test_mode_folder().has_value();
  std::unordered_map<fs::path::string_type, bool> parents_;
};

}  // namespace

std::string project_key(std::string_view folder) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : folder) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (int shift = 60; key.size() < 12; shift -= 4) key.push_back(hex[(hash >> shift) & 0xF]);
  return key;
}

fs::path project_file(std::string_view folder, std::string_view relative_file) {
  // Written with "/" in the tables; shown with the platform's own separator.
  const fs::path relative = platform::path_from_utf8(relative_file).make_preferred();
  if (auto test_folder = test_mode_folder()) return *test_folder / "projects" / project_key(folder) / relative;
  return platform::path_from_utf8(folder) / relative;
}

std::optional<std::string_view> relative_project_file(std::string_view app_id) {
  const ClientInfo* client = find_client(app_id);
  if (!client || client->project_file.empty()) return std::nullopt;
  return client->project_file;
}

std::expected<ResolvedTarget, std::string> resolve_scoped_target(const ClientInfo& client, std::string_view client_key) {
  auto key = split_scoped_key(client, client_key);
  if (!key) return std::unexpected(key.error());
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  const std::string store = store_key(client_key);
  if (client.id == "claude-code") {
    if (key->scope != "local" && key->scope != "project") {
      return std::unexpected("Unknown Claude Code scope \"" + std::string(key->scope) + "\"");
    }
    return claude_code_target(*key, *data, store);
  }
  if (key->scope != "project") return std::unexpected("Unknown scope \"" + std::string(key->scope) + "\"");
  return project_target(*key, *data, store);
}

std::expected<json::object, std::string> claude_code_scopes() {
  auto bytes = platform::read_file(claude_code_settings_path());
  std::string_view text = bytes && bytes->has_value() ? (*bytes)->view() : "{}";
  auto parsed = parse_json_members(text, claude_code_server_members(), make_document_arena());
  // The parser checks the UTF-8 as it reads: the text is gone over again only when it fails, to
  // treat a file that isn't text as one without projects.
  if (!parsed && !platform::is_valid_utf8(text)) parsed = json::value(json::object());
  if (bytes && bytes->has_value() && !(*bytes)->intact()) return std::unexpected(changed_while_read("~/.claude.json"));
  if (!parsed) {
    return std::unexpected("~/.claude.json is not valid JSON: " + parsed.error().reason + " at line " +
                           std::to_string(parsed.error().line) + " column " + std::to_string(parsed.error().column));
  }
  if (!parsed->is_object()) return json::object{{"user_count", 0}, {"projects", json::array()}};
  return claude_code_scopes_in(parsed->get_object());
}

const MemberPaths& claude_code_server_members() {
  static const MemberPaths members{
      {"mcpServers"}, {"projects", "*", "mcpServers"}, {"projects", "*", std::string(project_off_list)}};
  return members;
}

std::vector<ClaudeCodeProject> claude_code_projects_in(const json::object& settings) {
  std::vector<ClaudeCodeProject> found;
  const json::value* projects = settings.if_contains("projects");
  if (projects && projects->is_object()) {
    found.reserve(projects->get_object().size());
    FolderLooks folders;
    for (const auto& project : projects->get_object()) {
      const json::object* entry = project.value().if_object();
      found.push_back({project.key(), folder_name(project.key()), entry ? member_count(*entry, "mcpServers") : 0,
                       folders.exists(project.key())});
    }
  }
  sort_by_folded_name(found, [](const ClaudeCodeProject& project) { return project.name; });
  return found;
}

json::object claude_code_scopes_in(const json::object& settings) {
  json::array items;
  for (const ClaudeCodeProject& project : claude_code_projects_in(settings)) {
    // A folder that is gone holds no .mcp.json: of thousands of old projects, most need one look, not two.
    const auto shared_file = project.exists ? claude_code_shared_file(project.path) : std::nullopt;
    const std::size_t shared = shared_file ? member_count(*shared_file, "mcpServers") : 0;
    items.push_back(json::object{{"path", project.path},
                                 {"name", project.name},
                                 {"local_count", project.local_count},
                                 {"shared_count", shared},
                                 {"exists", project.exists}});
  }
  return json::object{{"user_count", member_count(settings, "mcpServers")}, {"projects", std::move(items)}};
}

std::string_view folder_name(std::string_view folder) {
  std::string_view trimmed = folder.substr(0, folder.find_last_not_of("/\\") + 1);
  std::string_view name = trimmed.substr(trimmed.find_last_of("/\\") + 1);
  return name.empty() || name.ends_with(':') ? folder : name;
}

bool project_folder_exists(std::string_view folder) {
  return test_mode_folder() || is_folder(platform::path_from_utf8(folder));
}

std::optional<json::object> claude_code_shared_file(std::string_view folder) {
  auto document = read_config_document(project_file(folder, ".mcp.json"), label::config_file);  // strict JSON
  if (!document || member_count(*document, "mcpServers") == 0) return std::nullopt;
  return std::move(*document);
}

}  // namespace config
