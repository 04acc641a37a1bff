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

std::vector<SetMember> members_of(const json::array& sets, std::string_view name) {
  std::vector<SetMember> members;
  for (const auto& set : sets) {
    if (!named(set, name)) continue;
    for (const auto& server : set.at("servers").get_array()) {
      if (auto member = set_member_of(server)) members.push_back(std::move(*member));
    }
  }
  return members;
}

// One app's entry the set switches.
struct SetEntry {
  std::string client;
  std::string name;
  bool enabled = false;
};

bool holds(const json::value& member, std::string_view client, std::string_view name) {
  return (client.empty() || member.at("client").get_string() == client) && member.at("name").get_string() == name;
}

// The entries of one group the set's members name.
void add_entries(const json::array& members, const SetMember& wanted, std::vector<SetEntry>& entries) {
  const auto found = [&](std::string_view client, std::string_view name) {
    return std::ranges::find_if(members, [&](const json::value& member) { return holds(member, client, name); });
  };
  const auto add = [&](const json::value& member) {
    SetEntry entry{std::string(member.at("client").get_string()), std::string(member.at("name").get_string()),
                   member.at("enabled").get_bool()};
    const bool listed = std::ranges::any_of(entries, [&](const SetEntry& each) {
      return each.client == entry.client && each.name == entry.name;
    });
    if (!listed) entries.push_back(std::move(entry));
  };
  if (!wanted.client.empty() || found("", wanted.name) == members.end()) {
    if (auto member = found(wanted.client, wanted.name); member != members.end()) add(*member);
    return;
  }
  // Two entries of one app that are the same server are still two servers: the name decides.
  std::vector<std::string_view> clients;
  for (const auto& member : members) clients.push_back(member.at("client").get_string());
  std::ranges::sort(clients);
  const bool one_each = std::ranges::adjacent_find(clients) == clients.end();
  for (const auto& member : members) {
    if (member.at("name").get_string() == wanted.name || one_each) add(member);
  }
}

std::vector<SetEntry> entries_of(const json::array& groups, const std::vector<SetMember>& wanted) {
  std::vector<SetEntry> entries;
  for (const auto& group : groups) {
    for (const auto& member : wanted) add_entries(group.at("members").get_array(), member, entries);
  }
  // Each app's entries together, the apps in the order they first come.
  std::vector<SetEntry> by_app;
  for (const auto& entry : entries) {
    if (std::ranges::any_of(by_app, [&](const SetEntry& each) { return each.client == entry.client; })) continue;
    for (const auto& same : entries) {
      if (same.client == entry.client) by_app.push_back(same);
    }
  }
  return by_app;
}

json::object result_of(std::string_view client, std::string_view name, std::expected<void, std::string> outcome,
                       std::string_view status) {
  json::object result{{"client", client}, {"name", name}, {"status", outcome ? status : "failed"}, {"error", nullptr}};
  if (!outcome) result["error"] = outcome.error();
  return result;
}

// Switches one app's entries of the set, in the order that brings them back where they stood.
void switch_in_app(std::string_view client, const std::vector<SetEntry>& entries, bool enabled,
                   const ConsentedTarget& resolve, json::array& results) {
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (entry.client != client) continue;
    if (entry.enabled == enabled) results.push_back(result_of(client, entry.name, {}, "already"));
    else names.push_back(entry.name);
  }
  if (names.empty()) return;
  auto target = resolve(client);
  auto ordered = target ? switching_order(*target, names, enabled) : std::unexpected(target.error());
  if (!ordered) {
    for (const auto& name : names) results.push_back(result_of(client, name, std::unexpected(ordered.error()), ""));
    return;
  }
  for (const auto& name : *ordered) {
    auto changed = set_enabled(*target, name, enabled);
    results.push_back(result_of(client, name, changed ? std::expected<void, std::string>() : std::unexpected(changed.error()), "switched"));
  }
}

}  // namespace

std::optional<SetMember> set_member_of(const json::value& value) {
  if (value.is_string()) return SetMember{"", std::string(value.get_string())};
  if (!value.is_object()) return std::nullopt;
  const json::value* client = value.get_object().if_contains("client");
  const json::value* name = value.get_object().if_contains("name");
  if (!client || !client->is_string() || !name || !name->is_string()) return std::nullopt;
  return SetMember{std::string(client->get_string()), std::string(name->get_string())};
}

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

std::expected<void, std::string> save_server_set(std::string_view name, const std::vector<SetMember>& servers) {
  if (name.find_first_not_of(" \t") == std::string_view::npos) return std::unexpected("Give the set a name.");
  json::array listed;
  for (const auto& server : servers) {
    if (server.client.empty()) listed.emplace_back(server.name);
    else listed.emplace_back(json::object{{"client", server.client}, {"name", server.name}});
  }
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
  const std::vector<SetMember> wanted = members_of(server_sets(settings), name);
  if (wanted.empty()) return std::unexpected("There is no set named \u201c" + std::string(name) + "\u201d.");
  const std::vector<SetEntry> entries = entries_of(overview(settings).at("groups").get_array(), wanted);
  json::array results;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || entries[i].client != entries[i - 1].client) switch_in_app(entries[i].client, entries, enabled, resolve, results);
  }
  return results;
}

}  // namespace config
