#include "config/restoring.h"

#include <boost/json/array.hpp>

#include <unordered_map>

#include "config/formats/documents.h"
#include "config/formats/json/commented_json.h"
#include "config/formats/json/json_object.h"
#include "config/listing.h"
#include "config/servers/server_files.h"
#include "config/writes/backup_files.h"
#include "config/writes/safe_write.h"
#include "config/writes/write_locks.h"
#include "platform/files.h"

namespace config {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Moves the backup's value of key into the object, or removes the key when the backup has none.
void take_member(json::object& into, const json::object* from, std::string_view key) {
  const json::value* value = from ? from->if_contains(key) : nullptr;
  if (value) {
    into[key] = *value;
  } else {
    remove_member(into, key);
  }
}

const json::object* object_member(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  return value && value->is_object() ? &value->get_object() : nullptr;
}

// Claude Code's settings file holds the user's history and preferences beside the servers: a
// restore takes only the MCP members from the backup and keeps the rest as it is now.
void merge_mcp_parts(json::object& current, const json::object& backup) {
  take_member(current, &backup, "mcpServers");
  const json::object* backup_projects = object_member(backup, "projects");
  std::vector<std::string> keys;
  if (backup_projects) {
    for (const auto& member : *backup_projects) keys.emplace_back(member.key());
  }
  if (const json::object* current_projects = object_member(current, "projects")) {
    for (const auto& member : *current_projects) {
      if (!backup_projects || !backup_projects->contains(member.key())) keys.emplace_back(member.key());
    }
  }
  for (const std::string& key : keys) {
    const json::object* saved = backup_projects ? object_member(*backup_projects, key) : nullptr;
    json::value* projects_value = current.if_contains("projects");
    bool known = projects_value && projects_value->is_object() && projects_value->get_object().contains(key);
    if (!saved && !known) continue;
    json::value& projects = current["projects"];
    if (projects.is_null() && !projects_value) projects = json::object();
    if (!projects.is_object()) return;
    json::value& project = projects.get_object()[key];
    if (project.is_null() && !known) project = json::object();
    if (!project.is_object()) continue;
    for (std::string_view member : {"mcpServers", "enabledMcpjsonServers", "disabledMcpjsonServers"}) {
      take_member(project.get_object(), saved, member);
    }
  }
}

// The backup's document, and its text when the client keeps comments in it (they are put back
// too); an empty one (a copy that never finished) would put an empty file back.
std::expected<LoadedDocument, std::string> read_backup(const fs::path& backup, std::string_view file_name,
                                                       FileSyntax syntax) {
  auto bytes = platform::read_file(backup);
  if (!bytes) return std::unexpected(std::string(label::backup) + " could not be read: " + bytes.error());
  if (!bytes->has_value() || (*bytes)->view().find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return std::unexpected("The backup " + std::string(file_name) +
                           " is empty, so it can't be restored; nothing was changed. Choose another backup.");
  }
  auto document = parse_config_text((*bytes)->view(), label::backup, syntax);
  if (!(*bytes)->intact()) return std::unexpected(changed_while_read(label::backup));
  if (!document) return std::unexpected(document.error());
  LoadedDocument saved{std::move(*document), {}};
  saved.snapshot.syntax = syntax;
  if (is_edited_in_place(syntax, (*bytes)->view())) {
    saved.snapshot.source_text = std::make_shared<const platform::FileBytes>(std::move(**bytes));
  }
  return saved;
}

// Claude Code's settings file takes only the backup's MCP parts, so it must be readable to merge into.
std::expected<LoadedDocument, std::string> merged_into_current(const ResolvedTarget& target, LoadedDocument saved) {
  auto current = load_document(target.config_path, label::config_file);
  if (!current) {
    return std::unexpected("A restore puts back only the servers of Claude Code's settings file and keeps the rest, "
                           "so the current file must be valid to merge into. " + current.error());
  }
  merge_mcp_parts(current->document, saved.document);
  return current;
}

// Any other file is replaced whole: what it holds now only needs backing up, even when it is broken.
std::expected<LoadedDocument, std::string> replacing_current(const ResolvedTarget& target, LoadedDocument saved) {
  auto snapshot = snapshot_file(target.config_path, label::config_file);
  if (!snapshot) return std::unexpected(snapshot.error());
  snapshot->syntax = saved.snapshot.syntax;
  snapshot->source_text = std::move(saved.snapshot.source_text);
  return LoadedDocument{std::move(saved.document), std::move(*snapshot)};
}

std::expected<json::object, std::string> restore_once(const ResolvedTarget& target, const fs::path& backup,
                                                      std::string_view file_name) {
  auto saved = read_backup(backup, file_name, target.syntax);
  if (!saved) return std::unexpected(saved.error());
  auto restored = target.claude_settings_file ? merged_into_current(target, std::move(*saved))
                                              : replacing_current(target, std::move(*saved));
  if (!restored) return std::unexpected(restored.error());
  if (auto written = write_target_file(target, restored->snapshot, restored->document); !written) {
    return std::unexpected(written.error());
  }
  return std::move(restored->document);
}

std::expected<json::object, std::string> read_backup_document(const ResolvedTarget& target, std::string_view file_name) {
  auto backup = backup_in(target.backups_dir, file_name);
  if (!backup) return std::unexpected(backup.error());
  auto saved = read_backup(*backup, file_name, target.syntax);
  if (!saved) return std::unexpected(saved.error());
  return std::move(saved->document);
}

json::object restored_over(const ResolvedTarget& target, json::object current, const json::object& backup) {
  if (!target.claude_settings_file) return backup;
  merge_mcp_parts(current, backup);
  return current;
}

std::unordered_map<std::string_view, const json::object*> by_name(const json::array& items) {
  std::unordered_map<std::string_view, const json::object*> named;
  for (const json::value& item : items) named.emplace(item.at("name").get_string(), &item.get_object());
  return named;
}

// Both lists are in name order, so each answer list is too.
json::object compared(const json::array& now, const json::array& restored) {
  auto now_named = by_name(now);
  auto restored_named = by_name(restored);
  json::array adds, removes, changes;
  for (const json::value& item : restored) {
    std::string_view name = item.at("name").get_string();
    auto found = now_named.find(name);
    if (found == now_named.end()) {
      adds.emplace_back(name);
    } else if (*found->second != item.get_object()) {
      changes.emplace_back(name);
    }
  }
  for (const json::value& item : now) {
    if (!restored_named.contains(item.at("name").get_string())) removes.emplace_back(item.at("name"));
  }
  return {{"adds", std::move(adds)}, {"removes", std::move(removes)}, {"changes", std::move(changes)}};
}

}  // namespace

std::expected<json::object, std::string> restore_backup(const ResolvedTarget& target, std::string_view file_name) {
  auto backup = backup_in(target.backups_dir, file_name);
  if (!backup) return std::unexpected(backup.error());
  return with_locked_files({target.config_path}, [&] { return restore_once(target, *backup, file_name); });
}

std::expected<json::object, std::string> backup_changes(const ResolvedTarget& target, std::string_view file_name) {
  auto backup = read_backup_document(target, file_name);
  if (!backup) return std::unexpected(backup.error());
  auto current = read_config_document(target.config_path, label::config_file, target.syntax);
  // A file that is replaced whole can be restored over whatever it holds now: then every server
  // of the backup comes back, and the answer says why the current ones are unknown.
  if (!current && !target.claude_settings_file) {
    auto restored = list_servers_in(target, *backup);
    if (!restored) return std::unexpected(restored.error());
    json::object answer = compared({}, *restored);
    answer["unreadable"] = current.error();
    return answer;
  }
  if (!current) return std::unexpected(current.error());
  auto now = list_servers_in(target, *current);
  if (!now) return std::unexpected(now.error());
  auto restored = list_servers_in(target, restored_over(target, std::move(*current), *backup));
  if (!restored) return std::unexpected(restored.error());
  return compared(*now, *restored);
}

}  // namespace config
