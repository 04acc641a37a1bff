#include "config/overview.h"

#include <boost/json/array.hpp>

#include <filesystem>
#include <optional>

#include "config/apps/entry_dialects.h"
#include "config/apps/registry.h"
#include "config/apps/scopes.h"
#include "config/apps/targets.h"
#include "config/formats/documents.h"
#include "config/listing.h"
#include "config/servers/server_identity.h"
#include "config/writes/app_data.h"
#include "config/writes/claude_code_lock.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace json = boost::json;

struct Column {
  json::object shown;
  std::vector<PlacedServer> servers;
};

Column column(const ClientInfo& client, const std::string& key, const std::expected<ResolvedTarget, std::string>& target,
              const std::function<std::expected<json::array, std::string>(const ResolvedTarget&)>& list) {
  Column column{{{"client", key}, {"app", client.display_name}, {"state", "ok"}}, {}};
  if (!target) {
    column.shown["state"] = "unreadable";
    column.shown["error"] = target.error();
    return column;
  }
  auto listed = list(*target);
  if (!listed) {
    column.shown["state"] = "unreadable";
    column.shown["error"] = listed.error();
    return column;
  }
  std::error_code ec;
  if (listed->empty() && !std::filesystem::exists(target->config_path, ec)) column.shown["state"] = "no file";
  for (auto& item : *listed) {
    json::object& server = item.get_object();
    if (target->dialect == EntryDialect::as_written) server["entry"] = to_common_entry(client.dialect, server.at("entry"));
    column.servers.push_back(
        {key, std::string(server.at("name").get_string()), server.at("enabled").get_bool(), server.at("entry")});
  }
  column.shown["servers"] = std::move(*listed);
  return column;
}

// Claude Code's user servers, then the projects' own (just me, and shared), from one read of
// ~/.claude.json.
std::vector<Column> claude_code_columns(const ClientInfo& client) {
  auto settings = read_config_document(claude_code_settings_path(), label::config_file);
  const auto from_settings = [&](const ResolvedTarget& target) -> std::expected<json::array, std::string> {
    if (!settings) return std::unexpected(settings.error());
    return list_servers_in(target, *settings);
  };
  std::vector<Column> columns{column(client, "claude-code", resolve_target("claude-code"), from_settings)};
  if (!settings) return columns;
  const json::object scopes = claude_code_scopes_in(*settings);
  for (const auto& project : scopes.at("projects").get_array()) {
    const std::string path(project.at("path").get_string());
    if (project.at("local_count").to_number<std::int64_t>() > 0) {
      const std::string key = "claude-code:local:" + path;
      columns.push_back(column(client, key, resolve_target(key), from_settings));
    }
    if (project.at("shared_count").to_number<std::int64_t>() > 0) {
      const std::string key = "claude-code:project:" + path;
      columns.push_back(column(client, key, resolve_target(key), list_servers));
    }
  }
  return columns;
}

}  // namespace

json::object overview(const json::object& settings) {
  json::array apps;
  std::vector<PlacedServer> servers;
  for (const ClientInfo& client : clients) {
    const std::string key(client.id);
    if (!has_access(settings, store_key(key))) {
      // Whether its file is there tells which apps this computer has, without reading them.
      const std::filesystem::path path = client_config_path(client);
      std::error_code ec;
      apps.push_back(json::object{{"client", key},
                                  {"app", client.display_name},
                                  {"state", "needs access"},
                                  {"path", platform::path_to_utf8(path)},
                                  {"found", std::filesystem::is_regular_file(path, ec)}});
      continue;
    }
    std::vector<Column> columns = client.id == "claude-code"
                                      ? claude_code_columns(client)
                                      : std::vector<Column>{column(client, key, resolve_target(key), list_servers)};
    for (auto& each : columns) {
      apps.push_back(std::move(each.shown));
      for (auto& server : each.servers) servers.push_back(std::move(server));
    }
  }
  return {{"apps", std::move(apps)}, {"groups", group_servers(servers)}};
}

}  // namespace config
