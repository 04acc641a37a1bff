#include "config/backup_changes.h"

#include <boost/json/array.hpp>

#include <unordered_map>

#include "config/backups.h"
#include "config/documents.h"
#include "config/listing.h"

namespace config {
namespace {

namespace json = boost::json;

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
