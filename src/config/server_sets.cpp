#include "config/server_sets.h"

#include <algorithm>

#include "config/enabling.h"
#include "config/overview.h"
#include "config/writes/app_data.h"

namespace config {
namespace {

namespace json = boost::json;

constexpr std::string_view sets_key = "serverSets";

std::expected<void, std::string> change_sets(const std::function<void(json::array&)>& change) {
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  return change_app_settings(*data, [&](json::object& settings) {
    json::value& sets = settings[sets_key];
    if (!sets.is_array()) sets = json::array();
    change(sets.get_array());
  });
}

bool named(const json::value& set, std::string_view name) {
  const json::value* own = set.is_object() ? set.get_object().if_contains("name") : nullptr;
  return own && own->is_string() && own->get_string() == name;
}

std::vector<std::string> servers_of(const json::array& sets, std::string_view name) {
  std::vector<std::string> servers;
  for (const auto& set : sets) {
    if (!named(set, name)) continue;
    for (const auto& server : set.at("servers").get_array()) {
      if (server.is_string()) servers.emplace_back(server.get_string());
    }
  }
  return servers;
}

}  // namespace

json::array server_sets(const json::object& settings) {
  json::array sets;
  const json::value* kept = settings.if_contains(sets_key);
  if (!kept || !kept->is_array()) return sets;
  for (const auto& set : kept->get_array()) {
    const json::value* name = set.is_object() ? set.get_object().if_contains("name") : nullptr;
    const json::value* servers = set.is_object() ? set.get_object().if_contains("servers") : nullptr;
    if (name && name->is_string() && servers && servers->is_array()) sets.push_back(set);
  }
  return sets;
}

std::expected<void, std::string> save_server_set(std::string_view name, const std::vector<std::string>& servers) {
  if (name.find_first_not_of(" \t") == std::string_view::npos) return std::unexpected("Give the set a name.");
  json::array listed;
  for (const auto& server : servers) listed.emplace_back(server);
  return change_sets([&](json::array& sets) {
    json::object set{{"name", name}, {"servers", listed}};
    auto same = std::ranges::find_if(sets, [&](const json::value& each) { return named(each, name); });
    if (same != sets.end()) {
      *same = std::move(set);
    } else {
      sets.push_back(std::move(set));
    }
  });
}

std::expected<void, std::string> delete_server_set(std::string_view name) {
  return change_sets([&](json::array& sets) {
    auto same = std::ranges::find_if(sets, [&](const json::value& each) { return named(each, name); });
    if (same != sets.end()) sets.erase(same);
  });
}

std::expected<json::array, std::string> switch_server_set(std::string_view name, bool enabled, const ConsentedTarget& resolve) {
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  const json::object settings = read_app_settings(*data);
  const std::vector<std::string> wanted = servers_of(server_sets(settings), name);
  if (wanted.empty()) return std::unexpected("There is no set named \u201c" + std::string(name) + "\u201d.");
  const json::object everything = overview(settings);
  json::array results;
  for (const auto& group : everything.at("groups").get_array()) {
    const json::array& members = group.at("members").get_array();
    const bool in_set = std::ranges::any_of(members, [&](const json::value& member) {
      return std::ranges::find(wanted, std::string_view(member.at("name").get_string())) != wanted.end();
    });
    if (!in_set) continue;
    for (const auto& member : members) {
      const std::string client(member.at("client").get_string());
      const std::string server(member.at("name").get_string());
      json::object result{{"client", client}, {"name", server}, {"status", "already"}, {"error", nullptr}};
      if (member.at("enabled").get_bool() != enabled) {
        auto target = resolve(client);
        auto changed = target ? set_enabled(*target, server, enabled) : std::unexpected(target.error());
        result["status"] = changed ? "switched" : "failed";
        if (!changed) result["error"] = changed.error();
      }
      results.push_back(std::move(result));
    }
  }
  return results;
}

}  // namespace config
