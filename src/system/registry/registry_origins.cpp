#include "system/registry/registry_origins.h"

#include <boost/json/object.hpp>

#include "config/editing.h"
#include "config/listing.h"
#include "config/writes/app_data.h"
#include "system/registry/registry_entries.h"
#include "system/registry/registry_servers.h"

namespace registry {
namespace {

namespace json = boost::json;

constexpr std::string_view origins_key = "registryOrigins";

std::string text_at(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

// Every string of the entry equal to `from` becomes `to`; answers how many did.
int replace_strings(json::value& value, std::string_view from, std::string_view to) {
  if (value.is_string()) {
    if (value.get_string() != from) return 0;
    value = to;
    return 1;
  }
  int replaced = 0;
  if (value.is_array()) {
    for (auto& item : value.get_array()) replaced += replace_strings(item, from, to);
  } else if (value.is_object()) {
    for (auto& member : value.get_object()) replaced += replace_strings(member.value(), from, to);
  }
  return replaced;
}

bool holds_string(const json::value& value, std::string_view text) {
  json::value copy = value;
  return replace_strings(copy, text, text) > 0;
}

const json::value* listed_entry(const json::array& servers, std::string_view name) {
  for (const auto& server : servers) {
    if (server.at("name").get_string() == name) return &server.at("entry");
  }
  return nullptr;
}

// The reference of the same package in another version of the server: the one of the same kind
// and identifier, wherever it now stands in the list.
std::expected<std::string, std::string> same_package_in(const json::object& older, const json::object& newer,
                                                        std::string_view choice) {
  const json::array choices = registry_choices(older);
  std::string identifier, kind;
  for (const auto& each : choices) {
    if (each.at("id").get_string() == choice) {
      identifier = text_at(each.get_object(), "identifier");
      kind = text_at(each.get_object(), "kind");
    }
  }
  for (const auto& each : registry_choices(newer)) {
    if (text_at(each.get_object(), "identifier") == identifier && text_at(each.get_object(), "kind") == kind) {
      return package_reference(newer, each.at("id").get_string());
    }
  }
  return std::unexpected("The registry's latest version no longer offers " + identifier + ".");
}

struct Pending {
  Origin origin;
  std::string latest;
  std::string from;  // the reference the entry runs now
  std::string to;    // the latest's
};

std::expected<std::optional<Pending>, std::string> pending_update(const Origin& origin, const json::value& entry) {
  if (!origin.choice.starts_with("package:")) return std::nullopt;
  auto latest = registry_server_json(origin.server, std::nullopt);
  if (!latest) return std::unexpected(latest.error());
  const std::string newest = text_at(latest->server, "version");
  if (newest.empty() || newest == origin.version) return std::nullopt;
  auto added = registry_server_json(origin.server, origin.version);
  if (!added) return std::unexpected(added.error());
  auto from = package_reference(added->server, origin.choice);
  if (!from || !holds_string(entry, *from)) return std::nullopt;
  auto to = same_package_in(added->server, latest->server, origin.choice);
  if (!to) return std::unexpected(to.error());
  if (*to == *from) return std::nullopt;
  return Pending{origin, newest, *from, *to};
}

}  // namespace

std::expected<void, std::string> remember_origin(std::string_view client_key, std::string_view name, const Origin& origin) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return config::change_app_settings(*data, [&](json::object& settings) {
    json::value& all = settings[origins_key];
    if (!all.is_object()) all = json::object();
    json::value& app = all.get_object()[client_key];
    if (!app.is_object()) app = json::object();
    app.get_object()[name] = json::object{{"server", origin.server}, {"version", origin.version}, {"choice", origin.choice}};
  });
}

std::optional<Origin> origin_of(std::string_view client_key, std::string_view name) {
  auto data = config::app_data_dir();
  if (!data) return std::nullopt;
  const json::object settings = config::read_app_settings(*data);
  const json::value* all = settings.if_contains(origins_key);
  const json::value* app = all && all->is_object() ? all->get_object().if_contains(client_key) : nullptr;
  const json::value* kept = app && app->is_object() ? app->get_object().if_contains(name) : nullptr;
  if (!kept || !kept->is_object()) return std::nullopt;
  Origin origin{text_at(kept->get_object(), "server"), text_at(kept->get_object(), "version"),
                text_at(kept->get_object(), "choice")};
  if (origin.server.empty() || origin.version.empty()) return std::nullopt;
  return origin;
}

std::expected<json::array, std::string> registry_updates(const config::ResolvedTarget& target, std::string_view client_key) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  const json::object settings = config::read_app_settings(*data);
  const json::value* all = settings.if_contains(origins_key);
  const json::value* app = all && all->is_object() ? all->get_object().if_contains(client_key) : nullptr;
  json::array updates;
  if (!app || !app->is_object() || app->get_object().empty()) return updates;
  auto servers = config::list_servers(target);
  if (!servers) return std::unexpected(servers.error());
  for (const auto& kept : app->get_object()) {
    const json::value* entry = listed_entry(*servers, kept.key());
    auto origin = origin_of(client_key, kept.key());
    if (!entry || !origin) continue;
    auto pending = pending_update(*origin, *entry);
    // One server the registry can't answer for doesn't hide the others' updates.
    if (!pending || !*pending) continue;
    updates.push_back(json::object{{"name", kept.key()},
                                   {"registryName", origin->server},
                                   {"version", origin->version},
                                   {"latest", (*pending)->latest}});
  }
  return updates;
}

std::expected<json::array, std::string> registry_update(const config::ResolvedTarget& target, std::string_view client_key,
                                                        std::string_view name) {
  auto origin = origin_of(client_key, name);
  if (!origin) return std::unexpected("Morvane doesn't know which registry server \u201c" + std::string(name) + "\u201d came from.");
  auto servers = config::list_servers(target);
  if (!servers) return std::unexpected(servers.error());
  const json::value* entry = listed_entry(*servers, name);
  if (!entry) return std::unexpected("Server \"" + std::string(name) + "\" not found");
  auto pending = pending_update(*origin, *entry);
  if (!pending) return std::unexpected(pending.error());
  if (!*pending) return std::unexpected("\u201c" + std::string(name) + "\u201d already runs the registry's latest version.");
  json::value updated = *entry;
  replace_strings(updated, (*pending)->from, (*pending)->to);
  auto saved = config::save_server(target, name, name, updated);
  if (!saved) return std::unexpected(saved.error());
  Origin now = *origin;
  now.version = (*pending)->latest;
  if (auto kept = remember_origin(client_key, name, now); !kept) return std::unexpected(kept.error());
  return saved;
}

}  // namespace registry
