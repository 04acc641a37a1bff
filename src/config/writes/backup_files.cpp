#include "config/writes/backup_files.h"

#include <algorithm>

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

std::expected<fs::path, std::string> backup_in(const fs::path& folder, std::string_view file_name) {
  if (is_invalid_backup_name(file_name)) return std::unexpected(std::string("Invalid backup name"));
  fs::path backup = folder / platform::path_from_utf8(file_name);
  std::error_code ec;
  if (file_name.empty() || !fs::is_regular_file(backup, ec)) return std::unexpected(std::string("Backup not found"));
  return backup;
}

std::expected<void, std::string> delete_backup(const fs::path& folder, std::string_view file_name) {
  auto backup = backup_in(folder, file_name);
  if (!backup) return std::unexpected(backup.error());
  std::error_code ec;
  if (!fs::remove(*backup, ec)) return std::unexpected("Could not delete the backup " + std::string(file_name) + ": " + ec.message());
  return {};
}

}  // namespace config
