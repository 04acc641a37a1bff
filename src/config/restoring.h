#pragma once
// The restore_backup and backup_changes commands: putting a backup of a target's file back, and
// what that would do to its servers.
#include <boost/json/object.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "config/apps/target.h"

namespace config {

// Puts a backup back: the whole file, or for Claude Code's settings file only its MCP parts.
// Answers the file's document as now written.
std::expected<boost::json::object, std::string> restore_backup(const ResolvedTarget& target,
                                                              std::string_view file_name);

// {adds, removes, changes}: the servers the restore would put back, take away, and write
// differently (settings or on/off), each in name order.
std::expected<boost::json::object, std::string> backup_changes(const ResolvedTarget& target,
                                                              std::string_view file_name);

}  // namespace config
