#include "config/backups.h"

#include "config/server_files.h"

#include <algorithm>

#include "config/commented_json.h"
#include "config/documents.h"
#include "config/json_object.h"
#include "config/safe_write.h"
#include "config/write_locks.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

std::string stem_of(const fs::path& file) {
  fs::path stem = file.filename().stem();
  if (!platform::path_is_valid_unicode(stem)) return "config";
  std::string text = platform::path_to_utf8(stem);
  text.erase(0, text.find_first_not_of('.'));
  return text.empty() ? "config" : text;
}

struct Listed {
  std::string name;
  fs::path path;
  std::uintmax_t size;
  std::int64_t modified_ms;
};

std::expected<std::vector<Listed>, std::string> backups_in(const fs::path& folder) {
  std::vector<Listed> listed;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return listed;
  if (ec) return std::unexpected(ec.message());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if ((path.extension() != ".json" && path.extension() != ".toml") || path.stem().empty()) continue;
    std::error_code entry_ec;
    auto written = platform::modified_at(path);
    auto size = fs::file_size(path, entry_ec);
    if (entry_ec || !written) continue;
    auto since_epoch = written->time_since_epoch();
    if (since_epoch.count() < 0) continue;
    listed.push_back({platform::path_to_utf8(path.filename()), path, size,
                      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count()});
  }
  if (ec) return std::unexpected(ec.message());
  std::ranges::stable_sort(listed, std::greater<>{}, &Listed::name);
  return listed;
}

bool is_invalid_backup_name(std::string_view name) {
  // A drive ("C:x") or stream ("a:b") form and a NUL byte would reach past the folder too.
  return name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos || name.starts_with('.');
}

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

std::expected<fs::path, std::string> backup_path(const ResolvedTarget& target, std::string_view file_name) {
  if (is_invalid_backup_name(file_name)) return std::unexpected(std::string("Invalid backup name"));
  fs::path backup = target.backups_dir / platform::path_from_utf8(file_name);
  std::error_code ec;
  if (file_name.empty() || !fs::is_regular_file(backup, ec)) return std::unexpected(std::string("Backup not found"));
  return backup;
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

}  // namespace

std::string backup_name(const fs::path& file, std::chrono::system_clock::time_point moment) {
  // A copy of a TOML file is TOML too; every other file is some form of JSON.
  const bool toml = file.extension() == ".toml";
  return stem_of(file) + "." + platform::local_timestamp(moment) + (toml ? ".toml" : ".json");
}

void prune_backups(const fs::path& folder) {
  auto listed = backups_in(folder);
  if (!listed) return;
  for (std::size_t i = kept_backups; i < listed->size(); ++i) {
    std::error_code ec;
    fs::remove((*listed)[i].path, ec);
  }
}

std::expected<json::array, std::string> list_backup_files(const fs::path& folder) {
  auto listed = backups_in(folder);
  if (!listed) return std::unexpected(listed.error());
  json::array items;
  for (const Listed& backup : *listed) {
    items.push_back(json::object{{"file_name", backup.name}, {"size", backup.size}, {"modified_ms", backup.modified_ms}});
  }
  return items;
}

std::expected<json::object, std::string> restore_backup(const ResolvedTarget& target, std::string_view file_name) {
  auto backup = backup_path(target, file_name);
  if (!backup) return std::unexpected(backup.error());
  return with_locked_files({target.config_path}, [&] { return restore_once(target, *backup, file_name); });
}

std::expected<json::object, std::string> read_backup_document(const ResolvedTarget& target, std::string_view file_name) {
  auto backup = backup_path(target, file_name);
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

}  // namespace config
