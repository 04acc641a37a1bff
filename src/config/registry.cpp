/*
 * Turns a client key into the files and folders that belong to it. An exact client id resolves
 * here from the clients table, while a key such as "cursor:" plus more text is handed to
 * resolve_scoped_target. An override variable moves its own client's file, but the first one set
 * also turns on test mode, which changes the store key, and so the disabled store and backups
 * folder, of all clients.
 */
#include "config/registry.h"

#include "config/app_data.h"
#include "config/scopes.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace fs = std::filesystem;

// A variable set to an empty string counts as unset: it neither moves the file nor turns test mode
// on.
std::optional<std::string> override_value(const ClientInfo& client) {
  auto value = platform::environment_variable(client.override_variable);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// Falls back from roaming app data to the profile folder and then to ".", so there is a path to
// build on in each case.
fs::path base_folder(BaseFolder base) {
  auto profile = [] { return platform::profile_folder().value_or(fs::path(".")); };
  if (base == BaseFolder::profile) return profile();
  auto roaming = platform::roaming_app_data();
  return roaming ? *roaming : profile();
}

std::expected<ResolvedTarget, std::string> plain_target(const ClientInfo& client, std::string_view client_key) {
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  std::string key = store_key(client_key);
  bool claude_code = client.id == "claude-code";
  ResolvedTarget target;
  target.config_path = client_config_path(client);
  // "cursor" gets disabled/cursor.json, while "claude-code" gets disabled/claude-code-user.json,
  // or claude-code-test-user.json in test mode.
  target.disabled_store_path = *data / "disabled" / platform::path_from_utf8(key + (claude_code ? "-user.json" : ".json"));
  target.backups_dir = *data / "backups" / platform::path_from_utf8(key);
  target.servers_path = {std::string(client.servers_key)};
  target.syntax = client.syntax;
  target.claude_settings_file = claude_code;
  // Gemini's own list at mcp.excluded is in the same file as its servers, hence the same path,
  // backups folder and syntax.
  if (client.id == "gemini") {
    target.native_disable =
        NativeDisable{target.config_path, {"mcp", "excluded"}, target.backups_dir, Sharing::private_to_user, client.syntax};
  }
  return target;
}

bool starts_with_scoped_app(std::string_view key) {
  for (std::string_view app : {"claude-code", "cursor", "vscode", "gemini"}) {
    // The size check comes first so that the index is in range. "cursor:x" passes; "cursor" and
    // "cursorx:y" don't.
    if (key.size() > app.size() && key.starts_with(app) && key[app.size()] == ':') return true;
  }
  return false;
}

}  // namespace

const ClientInfo* find_client(std::string_view id) {
  for (const auto& client : clients) {
    if (client.id == id) return &client;
  }
  return nullptr;
}

fs::path client_config_path(const ClientInfo& client) {
  if (auto value = override_value(client)) return platform::path_from_utf8(*value);
  // Written with "/" in the table; shown with the platform's own separator.
  return base_folder(client.base) / platform::path_from_utf8(client.relative_config_path).make_preferred();
}

fs::path claude_desktop_folder() { return base_folder(BaseFolder::roaming_app_data) / "Claude"; }

// Relies on the table having a "claude-code" row, as the lookup's result is used without a check.
fs::path claude_code_settings_path() { return client_config_path(*find_client("claude-code")); }

std::optional<fs::path> test_mode_folder() {
  for (const auto& client : clients) {
    auto value = override_value(client);
    if (!value) continue;
    fs::path parent = platform::path_from_utf8(*value).parent_path();
    // An override that is a bare file name has no parent, so the current folder stands in for it.
    return parent.empty() ? fs::path(".") : parent;
  }
  return std::nullopt;
}

std::string store_key(std::string_view client_key) {
  // Without a ":" find gives npos, and substr then takes the whole key.
  std::string key(client_key.substr(0, client_key.find(':')));
  if (test_mode_folder()) key += "-test";
  return key;
}

std::expected<ResolvedTarget, std::string> resolve_target(std::string_view client_key) {
  if (const ClientInfo* client = find_client(client_key)) return plain_target(*client, client_key);
  if (starts_with_scoped_app(client_key)) return resolve_scoped_target(client_key);
  return std::unexpected("Unknown client \"" + std::string(client_key) + "\"");
}

}  // namespace config
