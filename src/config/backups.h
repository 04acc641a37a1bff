#pragma once
// The backups folder of a target: backup names, retention, and the list_backups and
// restore_backup commands.
#include <boost/json/object.hpp>
#include <boost/json/array.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "config/target.h"

namespace config {

inline constexpr std::size_t kept_backups = 30;

// "{stem}.{YYYYMMDD-HHMMSS.mmm}.json" for a backup of the file made at that moment.
std::string backup_name(const std::filesystem::path& file, std::chrono::system_clock::time_point moment);

// Deletes every backup after the newest 30; failures are ignored.
void prune_backups(const std::filesystem::path& folder);

// {file_name, size, modified_ms} of each ".json" file in the folder, newest name first.
std::expected<boost::json::array, std::string> list_backup_files(const std::filesystem::path& folder);

// Puts a backup back: the whole file, or for Claude Code's settings file only its MCP parts.
// Answers the file's document as now written.
std::expected<boost::json::object, std::string> restore_backup(const ResolvedTarget& target,
                                                              std::string_view file_name);

// The backup's document, failing as a restore of it would.
std::expected<boost::json::object, std::string> read_backup_document(const ResolvedTarget& target,
                                                                     std::string_view file_name);

// The document a restore of the backup writes over the current one.
boost::json::object restored_over(const ResolvedTarget& target, boost::json::object current,
                                  const boost::json::object& backup);

}  // namespace config
