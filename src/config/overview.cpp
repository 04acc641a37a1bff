#include "config/overview.h"

#include <boost/json/array.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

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
    if (target->dialect == EntryDialect::as_written) server["entry"] = to_common_entry(client.dialect, std::move(server.at("entry")));
  }
  // The groups point at the entries shown: moving the array (and, later, the column's object into
  // the answer, all in one storage) moves its buffer, never its elements.
  json::array& shown = column.shown["servers"].emplace_array() = std::move(*listed);
  for (const auto& item : shown) {
    const json::object& server = item.get_object();
    column.servers.push_back(
        {key, std::string(server.at("name").get_string()), server.at("enabled").get_bool(), &server.at("entry")});
  }
  return column;
}

// The names of the files in a folder, or nothing when it can't be listed.
std::optional<std::set<std::filesystem::path>> names_in(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> names;
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return ec ? std::nullopt : std::optional(names);
  for (std::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    names.insert(entry->path().filename());
  }
  if (ec) return std::nullopt;
  return names;
}

// Which of Morvane's stores of switched-off servers exist, from one listing of their folder: the
// thousands of project columns of a big ~/.claude.json mostly have none, and looking for each
// alone costs more than the rest of its column.
class StoreFiles {
 public:
  // An empty store for a target whose store file isn't there; nothing when it must be read.
  const json::object* empty_store_for(const ResolvedTarget& target) {
    const std::filesystem::path folder = target.disabled_store_path.parent_path();
    auto [listing, added] = listings_.try_emplace(folder);
    if (added) listing->second = names_in(folder);
    if (!listing->second || listing->second->contains(target.disabled_store_path.filename())) return nullptr;
    static const json::object none;
    return &none;
  }

 private:
  std::map<std::filesystem::path, std::optional<std::set<std::filesystem::path>>> listings_;
};

// Claude Code's user servers, then the projects' own (just me, and shared), from one read of
// ~/.claude.json.
std::vector<Column> claude_code_columns(const ClientInfo& client) {
  auto settings = read_config_members(claude_code_settings_path(), label::config_file, FileSyntax::strict,
                                     claude_code_server_members());
  StoreFiles stores;
  const auto from_settings = [&](const ResolvedTarget& target) -> std::expected<json::array, std::string> {
    if (!settings) return std::unexpected(settings.error());
    return list_servers_in(target, *settings, stores.empty_store_for(target));
  };
  // A project's shared servers are in its .mcp.json, their off-list in the settings just read.
  const auto from_project_file = [&](const ResolvedTarget& target) -> std::expected<json::array, std::string> {
    auto file = read_config_document(target.config_path, label::config_file, target.syntax);
    if (!file) return std::unexpected(file.error());
    return list_servers_in(target, *file, nullptr, &*settings);
  };
  std::vector<Column> columns;
  columns.push_back(column(client, "claude-code", resolve_target("claude-code"), from_settings));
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
      columns.push_back(column(client, key, resolve_target(key), from_project_file));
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
    std::vector<Column> columns;
    if (client.id == "claude-code") {
      columns = claude_code_columns(client);
    } else {
      columns.push_back(column(client, key, resolve_target(key), list_servers));
    }
    for (auto& each : columns) {
      apps.push_back(std::move(each.shown));
      for (auto& server : each.servers) servers.push_back(std::move(server));
    }
  }
  return {{"apps", std::move(apps)}, {"groups", group_servers(servers)}};
}

}  // namespace config
