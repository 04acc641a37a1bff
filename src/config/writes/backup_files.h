#pragma once
// A backups folder: the names of its backups, how many are kept, and finding one by name.
#include <boost/json/object.hpp>
#include <boost/json/array.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>


namespace config {

inline constexpr std::size_t kept_backups = 30;

// "{stem}.{YYYYMMDD-HHMMSS.mmm}.json" for a backup of the file made at that moment.
std::string backup_name(const std::filesystem::path& file, std::chrono::system_clock::time_point moment);

// Deletes every backup after the newest 30; failures are ignored.
void prune_backups(const std::filesystem::path& folder);

// {file_name, size, modified_ms} of each ".json" file in the folder, newest name first.
std::expected<boost::json::array, std::string> list_backup_files(const std::filesystem::path& folder);

// The backup of that name in the folder; "Invalid backup name" for a name that would reach
// outside it, "Backup not found" when there is no such file.
std::expected<std::filesystem::path, std::string> backup_in(const std::filesystem::path& folder,
                                                            std::string_view file_name);

// Deletes the backup of that name in the folder (the refusals of backup_in).
std::expected<void, std::string> delete_backup(const std::filesystem::path& folder, std::string_view file_name);

}  // namespace config
