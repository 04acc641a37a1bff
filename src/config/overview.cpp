#include "config/overview.h"

#include <boost/json/array.hpp>

#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <set>

#include "config/apps/entry_dialects.h"
#include "config/apps/registry.h"
#include "config/apps/scopes.h"
#include "config/apps/targets.h"
#include "config/formats/documents.h"
#include "config/formats/json/document_arena.h"
#include "config/listing.h"
#include "config/servers/server_identity.h"
#include "config/writes/app_data.h"
#include "config/writes/claude_code_lock.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace json = boost::json;

using Listing = std::expected<json::array, std::string>;

// An app's column as the answer shows it. The answer is built in one arena: thousands of small
// values, dropped together once it is sent.
json::object column(const ClientInfo& client, std::string_view key, const std::expected<ResolvedTarget, std::string>& target,
                    const std::function<Listing(const ResolvedTarget&)>& list, const json::storage_ptr& storage) {
  json::object shown({{"client", key}, {"app", client.display_name}, {"state", "ok"}}, storage);
  if (!target) {
    shown["state"] = "unreadable";
    shown["error"] = target.error();
    return shown;
  }
  auto listed = list(*target);
  if (!listed) {
    shown["state"] = "unreadable";
    shown["error"] = listed.error();
    return shown;
  }
  std::error_code ec;
  if (listed->empty() && !std::filesystem::exists(target->config_path, ec)) shown["state"] = "no file";
  for (auto& item : *listed) {
    json::object& server = item.get_object();
    if (target->dialect == EntryDialect::as_written) server["entry"] = to_common_entry(client.dialect, std::move(server.at("entry")));
  }
  shown["servers"] = std::move(*listed);
  return shown;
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

using ClaudeCodeSettings = std::expected<json::object, std::string>;

ClaudeCodeSettings read_claude_code_settings() {
  return read_config_members(claude_code_settings_path(), label::config_file, FileSyntax::strict,
                             claude_code_server_members());
}

// Claude Code's user servers, then the projects' own (just me, and shared), from one read of
// ~/.claude.json and of each project's .mcp.json.
void add_claude_code_columns(const ClientInfo& client, const ClaudeCodeSettings& settings, json::array& apps) {
  const json::storage_ptr& storage = apps.storage();
  StoreFiles stores;
  const auto from_settings = [&](const ResolvedTarget& target) -> Listing {
    if (!settings) return std::unexpected(settings.error());
    return list_servers_in(target, *settings, stores.empty_store_for(target), nullptr, storage);
  };
  apps.push_back(column(client, client.id, resolve_target(client.id), from_settings, storage));
  if (!settings) return;
  for (const ClaudeCodeProject& project : claude_code_projects_in(*settings)) {
    const std::string path(project.path);
    if (project.local_count > 0) {
      const std::string key = "claude-code:local:" + path;
      apps.push_back(column(client, key, resolve_target(key), from_settings, storage));
    }
    // A project's shared servers are in its .mcp.json, their off-list in the settings just read;
    // a folder that is gone holds no .mcp.json, and a file that holds none (or can't be read) has
    // no column.
    const auto file = project.exists ? claude_code_shared_file(project.path) : std::nullopt;
    if (!file) continue;
    const auto from_project_file = [&](const ResolvedTarget& target) {
      return list_servers_in(target, *file, nullptr, &*settings, storage);
    };
    const std::string key = "claude-code:project:" + path;
    apps.push_back(column(client, key, resolve_target(key), from_project_file, storage));
  }
}

// Each server shown, pointing into the columns, which stay where they are from here on.
std::vector<PlacedServer> placed_servers(const json::array& apps) {
  std::vector<PlacedServer> servers;
  for (const auto& app : apps) {
    const json::value* listed = app.get_object().if_contains("servers");
    if (!listed) continue;
    const std::string_view client = app.get_object().at("client").get_string();
    for (const auto& item : listed->get_array()) {
      const json::object& server = item.get_object();
      servers.push_back({client, server.at("name").get_string(), server.at("enabled").get_bool(), &server.at("entry")});
    }
  }
  return servers;
}

json::object needs_access_column(const ClientInfo& client, const json::storage_ptr& storage) {
  // Whether its file is there tells which apps this computer has, without reading them.
  const std::filesystem::path path = client_config_path(client);
  std::error_code ec;
  return json::object({{"client", client.id},
                       {"app", client.display_name},
                       {"state", "needs access"},
                       {"path", platform::path_to_utf8(path)},
                       {"found", std::filesystem::is_regular_file(path, ec)}},
                      storage);
}

}  // namespace

json::object overview(const json::object& settings) {
  const json::storage_ptr storage = make_document_arena();
  const auto allowed = [&](std::string_view key) { return has_access(settings, store_key(key)); };
  // ~/.claude.json is by far the largest file: it is read on a thread of its own while the other
  // apps' files are read and listed (its document has memory of its own), or when it is needed if
  // no thread can be started.
  std::future<ClaudeCodeSettings> claude_code;
  if (allowed("claude-code")) {
    claude_code = std::async(std::launch::async | std::launch::deferred, read_claude_code_settings);
  }
  std::vector<json::array> columns;  // each app's, in the table's order
  columns.reserve(std::size(clients));
  json::array* claude_code_columns = nullptr;
  for (const ClientInfo& client : clients) {
    json::array& own = columns.emplace_back(storage);
    const std::string key(client.id);
    if (!allowed(key)) {
      own.push_back(needs_access_column(client, storage));
    } else if (client.id == "claude-code") {
      claude_code_columns = &own;
    } else {
      const auto list = [&](const ResolvedTarget& target) { return list_servers(target, storage); };
      own.push_back(column(client, key, resolve_target(key), list, storage));
    }
  }
  if (claude_code_columns) add_claude_code_columns(*find_client("claude-code"), claude_code.get(), *claude_code_columns);
  json::array apps(storage);
  for (auto& own : columns) {
    for (auto& each : own) apps.push_back(std::move(each));
  }
  json::array groups = group_servers(placed_servers(apps), storage);
  json::object answer(storage);
  answer.reserve(2);
  answer.emplace("apps", std::move(apps));
  answer.emplace("groups", std::move(groups));
  return answer;
}

}  // namespace config
