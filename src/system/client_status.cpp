#include "system/client_status.h"

#include "config/apps/registry.h"
#include "config/writes/app_data.h"
#include "platform/claude_process.h"
#include "platform/file_manager.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace system_services {

namespace fs = std::filesystem;
namespace json = boost::json;

std::expected<json::object, std::string> client_status(std::string_view client_key,
                                                       const config::ResolvedTarget& target) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  bool access = config::has_access(config::read_app_settings(*data), config::store_key(client_key));
  std::error_code ec;
  bool exists = fs::exists(fs::symlink_status(target.config_path, ec));
  const bool desktop = client_key == "claude-desktop";
  bool running = desktop && platform::is_claude_running();
  bool installed = running || (desktop && platform::is_claude_installed());
  return json::object{{"config_path", platform::path_to_utf8(target.config_path)},
                      {"config_exists", exists},
                      {"claude_running", running},
                      {"claude_installed", installed},
                      {"is_override", config::test_mode_folder().has_value()},
                      {"access_granted", access},
                      // Switching a server off takes its entry out of the app's file into Morvane's
                      // own store, where the app has no off-switch of its own: the page says so.
                      {"off_in_store", !target.native_disable && !target.entry_flag}};
}

std::expected<void, std::string> set_access(std::string_view client_key, bool allowed) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  const std::string key = config::store_key(client_key);
  return config::change_app_settings(*data, [&](json::object& settings) {
    json::value& access = settings["access"];
    if (!access.is_object()) access = json::object();
    access.get_object()[key] = allowed;
  });
}

std::expected<void, std::string> reveal_config(const config::ResolvedTarget& target) {
  std::error_code ec;
  bool exists = fs::exists(fs::symlink_status(target.config_path, ec));
  return platform::reveal_in_file_manager(exists ? target.config_path : target.config_path.parent_path());
}

std::expected<void, std::string> reveal_backups(const config::ResolvedTarget& target) {
  if (auto created = platform::create_private_folders(target.backups_dir); !created) return created;
  return platform::reveal_in_file_manager(target.backups_dir);
}

}  // namespace system_services
