#include "config/setups/setup_import.h"

#include <boost/json/array.hpp>

#include <filesystem>
#include <set>

#include "config/apps/registry.h"
#include "config/overview.h"
#include "config/server_sets.h"
#include "config/setups/setup_paths.h"
#include "config/setups/setup_secrets.h"
#include "platform/known_folders.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace json = boost::json;

// A file's string with a placeholder matches any text around which the rest is the same.
bool same_text(std::string_view imported, std::string_view current) {
  const auto open = imported.find("{{");
  const auto close = imported.find("}}", open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || close == std::string_view::npos) return imported == current;
  const std::string_view before = imported.substr(0, open);
  const std::string_view after = imported.substr(close + 2);
  return current.size() >= before.size() + after.size() && current.starts_with(before) && current.ends_with(after);
}

bool same_entry(const json::value& imported, const json::value& current) {
  if (imported.is_string() && current.is_string()) return same_text(imported.get_string(), current.get_string());
  if (imported.is_array() && current.is_array()) {
    const auto& a = imported.get_array();
    const auto& b = current.get_array();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_entry(a[i], b[i])) return false;
    }
    return true;
  }
  if (imported.is_object() && current.is_object()) {
    const auto& a = imported.get_object();
    const auto& b = current.get_object();
    if (a.size() != b.size()) return false;
    return std::ranges::all_of(a, [&](const auto& member) {
      const json::value* other = b.if_contains(member.key());
      return other && same_entry(member.value(), *other);
    });
  }
  return imported == current;
}

struct Column {
  std::string state;
  std::map<std::string, std::pair<const json::value*, bool>> servers;  // name -> (entry, enabled)
};

std::map<std::string, Column> columns_of(const json::array& apps) {
  std::map<std::string, Column> columns;
  for (const auto& app : apps) {
    Column& column = columns[std::string(app.at("client").get_string())];
    column.state = std::string(app.at("state").get_string());
    if (const json::value* servers = app.get_object().if_contains("servers")) {
      for (const auto& server : servers->get_array()) {
        column.servers[std::string(server.at("name").get_string())] = {&server.at("entry"), server.at("enabled").get_bool()};
      }
    }
  }
  return columns;
}

// Whether the app is on this computer: its file is there, or the folder it keeps it in (the home
// itself doesn't count).
bool app_is_here(const ClientInfo& client, const std::filesystem::path& home) {
  const std::filesystem::path file = client_config_path(client);
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return true;
  return file.parent_path() != home && std::filesystem::is_directory(file.parent_path(), ec);
}

struct AppPlan {
  std::string key;
  const ClientInfo* client;
  std::string state = "ok";
  std::optional<std::string> note;
  json::array add, change, leave, extra;
  std::set<std::string> named;  // the names the file gives this target
};

struct Planner {
  const ImportRequest& request;
  std::filesystem::path home;
  std::map<std::string, Column> columns;
  std::vector<AppPlan> plans;
  json::array paths;
  std::set<std::string> needed;

  // The client key a file's row goes to, and why it can't go anywhere.
  std::expected<std::string, std::string> key_of(const json::object& row, const ClientInfo& client) {
    const json::value* scope = row.if_contains("scope");
    if (!scope || !scope->is_string()) return std::string(client.id);
    json::value folder = row.contains("project") ? row.at("project") : json::value("");
    if (!folder.is_string()) return std::unexpected(std::string("This setup file is damaged: a project is not a folder."));
    read_home_relative(folder, home);
    map_paths(folder, request.path_map);
    std::filesystem::path path = platform::path_from_utf8(folder.get_string());
    if (!path.is_absolute()) {
      if (request.project_base.empty()) {
        return std::unexpected("Name the folder your projects are in to import the servers of project " +
                               std::string(folder.get_string()) + ".");
      }
      path = (request.project_base / path).lexically_normal();
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
      return std::unexpected("The project folder " + platform::path_to_utf8(path) + " is not on this computer.");
    }
    return std::string(client.id) + ":" + std::string(scope->get_string()) + ":" + platform::path_to_utf8(path);
  }

  AppPlan& plan_for(const std::string& key, const ClientInfo& client) {
    for (auto& plan : plans) {
      if (plan.key == key) return plan;
    }
    AppPlan& plan = plans.emplace_back(AppPlan{key, &client});
    auto column = columns.find(key);
    const std::string app(client.display_name);
    if (!key.contains(':') && !app_is_here(client, home)) {
      plan.state = "not here";
      plan.note = app + " is not on this computer: its servers are left out.";
    } else if (column != columns.end() && column->second.state == "needs access") {
      plan.state = "needs access";
      plan.note = "Morvane may not change " + app + "'s servers yet: open " + app + " and allow access first.";
    } else if (column != columns.end() && column->second.state == "unreadable") {
      plan.state = "unreadable";
    }
    return plan;
  }

  void plan_row(const json::object& server, const json::object& row) {
    const json::value* app = row.if_contains("app");
    const ClientInfo* client = app && app->is_string() ? find_client(app->get_string()) : nullptr;
    const json::value* name = row.if_contains("name");
    if (!client || !name || !name->is_string() || !row.contains("entry")) return;
    auto key = key_of(row, *client);
    AppPlan& plan = plan_for(key ? *key : std::string(client->id) + ":" + std::string(row.at("project").get_string()), *client);
    if (!key) {
      plan.state = "not here";
      plan.note = key.error();
      return;
    }
    json::value entry = row.at("entry");
    read_home_relative(entry, home);
    map_paths(entry, request.path_map);
    for_each_string(entry, [&](std::string_view text) {
      auto reason = foreign_path(text, home);
      // The same path of the same server in several apps is mapped once.
      const bool listed = std::ranges::any_of(paths, [&](const json::value& each) {
        return each.at("path").get_string() == text && each.at("server") == server.at("name");
      });
      if (reason && !listed) paths.push_back(json::object{{"path", text}, {"reason", *reason}, {"server", server.at("name")}});
    });
    const std::string own(name->get_string());
    plan.named.insert(own);
    const bool enabled = !row.contains("enabled") || !row.at("enabled").is_bool() || row.at("enabled").get_bool();
    json::object planned{{"name", own}, {"enabled", enabled}, {"entry", entry}};
    if (const json::value* origin = server.if_contains("origin")) planned["origin"] = *origin;
    const auto& current = columns[key.value()].servers;
    auto same_name = current.find(own);
    const json::value* resolution = request.conflicts.if_contains(own);
    if (same_name == current.end()) {
      plan.add.push_back(std::move(planned));
    } else if (same_entry(entry, *same_name->second.first)) {
      plan.leave.push_back(std::move(planned));
    } else {
      planned["resolution"] = resolution ? *resolution : json::value("keep");
      plan.change.push_back(std::move(planned));
    }
  }

  const json::array& placeholders() const {
    static const json::array none;
    const json::value* listed = request.setup.if_contains("placeholders");
    return listed && listed->is_array() ? listed->get_array() : none;
  }
};

}  // namespace

namespace {

bool picked(const ImportRequest& request, const AppPlan& plan, std::string_view name) {
  if (!request.only) return true;
  const std::string wanted = plan.key + "/" + std::string(name);
  return std::ranges::find(*request.only, wanted) != request.only->end();
}

// The servers the import writes into the app: the new ones and the conflicts not kept.
std::vector<const json::object*> written(const ImportRequest& request, const AppPlan& plan) {
  std::vector<const json::object*> rows;
  if (plan.state != "ok") return rows;
  for (const auto& each : plan.add) {
    if (picked(request, plan, each.at("name").get_string())) rows.push_back(&each.get_object());
  }
  for (const auto& each : plan.change) {
    const json::value& resolution = each.at("resolution");
    const bool kept = resolution.is_string() && resolution.get_string() != "replace";
    if (!kept && picked(request, plan, each.at("name").get_string())) rows.push_back(&each.get_object());
  }
  return rows;
}

// The name a conflict's server is written under, and whether it replaces the app's own.
std::pair<std::optional<std::string>, bool> naming(const json::object& row) {
  const json::value* resolution = row.if_contains("resolution");
  if (!resolution) return {std::nullopt, false};
  if (resolution->is_string()) return {std::nullopt, resolution->get_string() == "replace"};
  const json::value* rename = resolution->is_object() ? resolution->get_object().if_contains("rename") : nullptr;
  if (rename && rename->is_string()) return {std::string(rename->get_string()), false};
  return {std::nullopt, false};
}

RegistryOrigin origin_in(const json::value& origin) {
  const auto text = [&](std::string_view name) {
    const json::value* each = origin.is_object() ? origin.get_object().if_contains(name) : nullptr;
    return each && each->is_string() ? std::string(each->get_string()) : std::string();
  };
  return {text("registry"), text("version"), text("choice")};
}

json::array write_app(const AppPlan& plan, const std::vector<const json::object*>& rows, const json::object& answers,
                      const json::array& placeholders, const TargetResolver& resolve, const OriginKeeper& keep_origin) {
  json::array results;
  for (const json::object* row : rows) {
    json::value entry = row->at("entry");
    if (auto filled = fill_placeholders(entry, placeholders_in(entry, placeholders), answers); !filled) continue;
    auto [as, replace] = naming(*row);
    const std::string name(row->at("name").get_string());
    CopyRequest copy{"", name, as, {plan.key}, false, replace, true, std::nullopt};
    auto copied = copy_entry(entry, copy, resolve, row->at("enabled").get_bool());
    if (!copied) {
      results.push_back(json::object{{"client", plan.key}, {"name", as.value_or(name)}, {"status", "failed"},
                                     {"error", copied.error()}});
      continue;
    }
    for (auto& result : *copied) {
      result.get_object().erase("servers");
      const bool done = result.at("status") == "copied";
      if (done && keep_origin && row->contains("origin")) {
        keep_origin(plan.key, result.at("name").get_string(), origin_in(row->at("origin")));
      }
      results.push_back(std::move(result));
    }
  }
  return results;
}

json::object sets_plan(const json::object& settings, const json::object& setup) {
  json::array add, leave;
  const json::array own = server_sets(settings);
  const json::value* sets = setup.if_contains("sets");
  if (sets && sets->is_array()) {
    for (const auto& set : server_sets(json::object{{"serverSets", *sets}})) {
      const bool known = std::ranges::any_of(own, [&](const json::value& each) { return each.at("name") == set.at("name"); });
      (known ? leave : add).push_back(set);
    }
  }
  return {{"add", std::move(add)}, {"leave", std::move(leave)}};
}

std::expected<void, std::string> add_sets(const json::array& sets) {
  for (const auto& set : sets) {
    std::vector<SetMember> servers;
    for (const auto& item : set.at("servers").get_array()) {
      if (auto member = set_member_of(item)) servers.push_back(std::move(*member));
    }
    if (auto saved = save_server_set(set.at("name").get_string(), servers); !saved) return saved;
  }
  return {};
}

json::object shown(AppPlan& plan, const std::map<std::string, Column>& columns) {
  if (auto column = columns.find(plan.key); column != columns.end()) {
    for (const auto& [name, server] : column->second.servers) {
      if (!plan.named.contains(name)) plan.extra.emplace_back(name);
    }
  }
  json::object app{{"client", plan.key}, {"app", plan.client->display_name}, {"state", plan.state},
                   {"add", std::move(plan.add)}, {"change", std::move(plan.change)}, {"leave", std::move(plan.leave)},
                   {"extra", std::move(plan.extra)}};
  if (plan.note) app["note"] = *plan.note;
  return app;
}

}  // namespace

std::expected<json::object, std::string> import_setup(const json::object& settings, const ImportRequest& request,
                                                      const TargetResolver& resolve, const OriginKeeper& keep_origin) {
  auto home = platform::profile_folder();
  if (!home) return std::unexpected(home.error());
  const json::object everything = overview(settings);
  Planner planner{request, *home, columns_of(everything.at("apps").get_array()), {}, {}, {}};
  for (const auto& server : request.setup.at("servers").get_array()) {
    const json::value* apps = server.is_object() ? server.get_object().if_contains("apps") : nullptr;
    if (!apps || !apps->is_array() || !server.get_object().contains("name")) continue;
    for (const auto& row : apps->get_array()) {
      if (row.is_object()) planner.plan_row(server.get_object(), row.get_object());
    }
  }
  std::vector<std::vector<const json::object*>> writes;
  for (const auto& plan : planner.plans) {
    writes.push_back(written(request, plan));
    for (const json::object* row : writes.back()) {
      for (auto& used : placeholders_in(row->at("entry"), planner.placeholders())) planner.needed.insert(std::move(used));
    }
  }
  json::array placeholders;
  for (const auto& placeholder : planner.placeholders()) {
    json::object each = placeholder.get_object();
    each["needed"] = planner.needed.contains(std::string(each.at("name").get_string()));
    placeholders.push_back(std::move(each));
  }
  json::object sets = sets_plan(settings, request.setup);
  if (!request.dry_run) {
    for (const auto& name : planner.needed) {
      const json::value* answer = request.answers.if_contains(name);
      if (!answer || !answer->is_object() || answer->get_object().empty()) {
        return std::unexpected("Give a value, a variable or a keyring entry for \u201c" + name + "\u201d first.");
      }
    }
  }
  json::array apps;
  for (std::size_t i = 0; i < planner.plans.size(); ++i) {
    AppPlan& plan = planner.plans[i];
    json::array results;
    if (!request.dry_run) results = write_app(plan, writes[i], request.answers, planner.placeholders(), resolve, keep_origin);
    json::object app = shown(plan, planner.columns);
    if (!request.dry_run) app["results"] = std::move(results);
    apps.push_back(std::move(app));
  }
  if (!request.dry_run && !request.only) {
    if (auto added = add_sets(sets.at("add").get_array()); !added) return std::unexpected(added.error());
  }
  return json::object{{"apps", std::move(apps)}, {"placeholders", std::move(placeholders)},
                      {"paths", std::move(planner.paths)}, {"sets", std::move(sets)}};
}

}  // namespace config
