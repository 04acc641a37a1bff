#include "config/setups/setup_export.h"

#include <boost/json/array.hpp>

#include <map>
#include <utility>

#include "config/apps/registry.h"
#include "config/formats/documents.h"
#include "config/overview.h"
#include "config/server_sets.h"
#include "config/setups/setup_file.h"
#include "config/setups/setup_paths.h"
#include "config/setups/setup_secrets.h"
#include "config/writes/safe_write.h"
#include "platform/known_folders.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace json = boost::json;

using Entries = std::map<std::pair<std::string, std::string>, const json::object*>;  // (client key, name)

Entries entries_of(const json::array& apps) {
  Entries entries;
  for (const auto& app : apps) {
    const json::value* servers = app.get_object().if_contains("servers");
    if (!servers) continue;
    const std::string client(app.get_object().at("client").get_string());
    for (const auto& server : servers->get_array()) {
      entries.emplace(std::pair(client, std::string(server.at("name").get_string())), &server.get_object());
    }
  }
  return entries;
}

// A project folder as the file holds it: relative to the base the user named, else to the home
// ("~/…"), else as it is.
std::string portable_folder(std::string_view folder, const std::filesystem::path& base, const std::filesystem::path& home) {
  const std::filesystem::path path = platform::path_from_utf8(folder);
  if (!base.empty()) {
    const std::filesystem::path relative = path.lexically_relative(base);
    if (!relative.empty() && *relative.begin() != "..") return forward_slashes(platform::path_to_utf8(relative));
  }
  json::value text = json::string(folder);
  write_home_relative(text, home);
  return std::string(text.get_string());
}

// {app, scope?, project?} for a client key ("cursor", "claude-code:local:/home/ann/web").
json::object where_of(std::string_view key, const std::filesystem::path& base, const std::filesystem::path& home) {
  const auto first = key.find(':');
  if (first == std::string_view::npos) return {{"app", key}};
  const auto second = key.find(':', first + 1);
  return {{"app", key.substr(0, first)},
          {"scope", key.substr(first + 1, second - first - 1)},
          {"project", portable_folder(key.substr(second + 1), base, home)}};
}

bool chosen(const json::object& group, const std::vector<std::string>& wanted) {
  if (wanted.empty()) return true;
  const auto named = [&](std::string_view name) { return std::ranges::find(wanted, name) != wanted.end(); };
  if (named(group.at("name").get_string())) return true;
  return std::ranges::any_of(group.at("members").get_array(),
                             [&](const json::value& member) { return named(member.at("name").get_string()); });
}

struct Exporter {
  const ExportRequest& request;
  const OriginLookup& origin_of;
  std::filesystem::path home;
  Placeholders placeholders;

  json::object server_of(const json::object& group, const Entries& entries) {
    const std::string name(group.at("name").get_string());
    json::object server{{"name", name}};
    json::array apps;
    for (const auto& member : group.at("members").get_array()) {
      const std::string key(member.at("client").get_string());
      const std::string own_name(member.at("name").get_string());
      const ClientInfo* client = client_of_key(key);
      auto listed = entries.find({key, own_name});
      if (!client || listed == entries.end()) continue;
      json::value common = placeholders.take(listed->second->at("entry"), name, client->display_name);
      write_home_relative(common, home);
      if (!server.contains("entry")) server["entry"] = common;
      json::object app = where_of(key, request.project_base, home);
      app["name"] = own_name;
      app["enabled"] = member.at("enabled").get_bool();
      app["entry"] = common;
      apps.push_back(std::move(app));
      if (!server.contains("origin") && origin_of) {
        if (auto origin = origin_of(key, own_name)) {
          server["origin"] =
              json::object{{"registry", origin->server}, {"version", origin->version}, {"choice", origin->choice}};
        }
      }
    }
    server["apps"] = std::move(apps);
    return server;
  }
};

// The sets, each with only the servers exported; a set left with none is left out.
json::array sets_of(const json::object& settings, const std::vector<std::string>& exported) {
  json::array sets;
  for (const auto& set : server_sets(settings)) {
    json::array servers;
    for (const auto& name : set.at("servers").get_array()) {
      if (name.is_string() && std::ranges::find(exported, std::string_view(name.get_string())) != exported.end()) {
        servers.push_back(name);
      }
    }
    if (!servers.empty()) sets.push_back(json::object{{"name", set.at("name")}, {"servers", std::move(servers)}});
  }
  return sets;
}

}  // namespace

std::expected<json::object, std::string> export_setup(const json::object& settings, const ExportRequest& request,
                                                      const OriginLookup& origin_of) {
  auto home = platform::profile_folder();
  if (!home) return std::unexpected(home.error());
  const json::object everything = overview(settings);
  const Entries entries = entries_of(everything.at("apps").get_array());
  Exporter exporter{request, origin_of, *home, {}};
  json::array servers;
  std::vector<std::string> exported;
  for (const auto& group : everything.at("groups").get_array()) {
    if (!chosen(group.get_object(), request.servers)) continue;
    json::object server = exporter.server_of(group.get_object(), entries);
    if (server.at("apps").get_array().empty()) continue;
    exported.emplace_back(server.at("name").get_string());
    for (const auto& app : server.at("apps").get_array()) exported.emplace_back(app.at("name").get_string());
    servers.push_back(std::move(server));
  }
  return json::object{{"format", setup_format},
                      {"version", setup_version},
                      {"system", platform::path_separator() == "\\" ? "windows" : "posix"},
                      {"servers", std::move(servers)},
                      {"sets", sets_of(settings, exported)},
                      {"placeholders", exporter.placeholders.listed()}};
}

std::expected<void, std::string> write_setup_file(const std::filesystem::path& path, const json::object& setup) {
  auto snapshot = snapshot_file(path, "Setup file");
  if (!snapshot) return std::unexpected(snapshot.error());
  return write_json_atomically(*snapshot, setup);
}

}  // namespace config
