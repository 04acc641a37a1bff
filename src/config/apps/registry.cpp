#include "config/apps/registry.h"

#include "config/writes/data_folder.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> variable_value(const char* name) {
  auto value = platform::environment_variable(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

fs::path profile() { return platform::profile_folder().value_or(fs::path(".")); }

fs::path base_folder(BaseFolder base) {
  if (base == BaseFolder::profile) return profile();
  if (base == BaseFolder::local_app_data) return platform::local_app_data().value_or(profile());
  if (base == BaseFolder::xdg_config) {
    auto value = variable_value("XDG_CONFIG_HOME");
    fs::path folder = value ? platform::path_from_utf8(*value) : fs::path();
    return folder.is_absolute() ? folder : profile() / ".config";
  }
  auto roaming = platform::roaming_app_data();
  return roaming ? *roaming : profile();
}

// Written with "/" in the table; shown with the platform's own separator.
fs::path relative_path(std::string_view relative) { return platform::path_from_utf8(relative).make_preferred(); }

bool applies_here(Systems systems) {
  return systems == Systems::all || (systems == Systems::windows) == platform::uses_windows_folders();
}

// The location's file, or nothing when the variable it depends on is unset or it is another system's.
std::optional<fs::path> location_path(const Location& location) {
  if (!applies_here(location.systems)) return std::nullopt;
  if (location.base == BaseFolder::variable_folder || location.base == BaseFolder::variable_file) {
    auto value = variable_value(location.variable);
    if (!value) return std::nullopt;
    fs::path named = platform::path_from_utf8(*value);
    return location.base == BaseFolder::variable_file ? named : named / relative_path(location.relative);
  }
  return base_folder(location.base) / relative_path(location.relative);
}

// A variable the user set decides; else the first file that exists; else the first place.
fs::path located_file(std::span<const Location> places) {
  std::optional<fs::path> first;
  for (const auto& location : places) {
    auto path = location_path(location);
    if (!path) continue;
    if (location.variable) return *path;
    std::error_code ec;
    if (fs::exists(*path, ec)) return *path;
    if (!first) first = *path;
  }
  return first.value_or(fs::path("."));
}

}  // namespace

const ClientInfo* find_client(std::string_view id) {
  for (const auto& client : clients) {
    if (client.id == id) return &client;
  }
  return nullptr;
}

const ClientInfo* client_of_key(std::string_view client_key) {
  return find_client(client_key.substr(0, client_key.find(':')));
}

fs::path client_config_path(const ClientInfo& client) {
  if (auto value = variable_value(client.override_variable)) return platform::path_from_utf8(*value);
  return located_file(client.locations);
}

fs::path claude_desktop_folder() { return base_folder(BaseFolder::roaming_app_data) / "Claude"; }

std::optional<fs::path> test_mode_folder() {
  for (const auto& client : clients) {
    auto value = variable_value(client.override_variable);
    if (!value) continue;
    fs::path parent = platform::path_from_utf8(*value).parent_path();
    return parent.empty() ? fs::path(".") : parent;
  }
  return std::nullopt;
}

std::string store_key(std::string_view client_key) {
  std::string key(client_key.substr(0, client_key.find(':')));
  if (test_mode_folder()) key += "-test";
  return key;
}

std::expected<ResolvedTarget, std::string> plain_target(const ClientInfo& client, std::string_view client_key) {
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  std::string key = store_key(client_key);
  bool claude_code = client.id == "claude-code";
  ResolvedTarget target;
  target.config_path = client_config_path(client);
  target.disabled_store_path = *data / "disabled" / platform::path_from_utf8(key + (claude_code ? "-user.json" : ".json"));
  target.backups_dir = *data / "backups" / platform::path_from_utf8(key);
  target.servers_path = {std::string(client.servers_key)};
  target.claude_settings_file = claude_code;
  describe_entries(client, target, Sharing::private_to_user);
  return target;
}

KeyPath native_list_path(const ClientInfo& client) {
  KeyPath path;
  std::string_view keys = client.native_list_keys;
  while (!keys.empty()) {
    auto dot = keys.find('.');
    path.emplace_back(keys.substr(0, dot));
    keys = dot == std::string_view::npos ? std::string_view() : keys.substr(dot + 1);
  }
  return path;
}

void describe_entries(const ClientInfo& client, ResolvedTarget& target, Sharing sharing) {
  target.syntax = client.syntax;
  target.dialect = client.page_converts ? EntryDialect::as_written : client.dialect;
  if (client.off_switch == OffSwitch::entry_flag) target.entry_flag = client.flag;
  if (client.off_switch != OffSwitch::native_list) return;
  if (client.native_list_file.empty()) {
    target.native_disable = NativeDisable{target.config_path, native_list_path(client), target.backups_dir, sharing,
                                          client.syntax};
    return;
  }
  // A list in another file of the app's, beside its servers (Copilot's settings.json): JSON.
  target.native_disable = NativeDisable{target.config_path.parent_path() / relative_path(client.native_list_file),
                                        native_list_path(client), target.backups_dir, sharing, FileSyntax::strict};
}

}  // namespace config
