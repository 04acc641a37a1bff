#include "config/servers/server_identity.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace config {
namespace {

namespace json = boost::json;

std::string_view text_at(const json::object& entry, std::string_view key) {
  const json::value* value = entry.if_contains(key);
  return value && value->is_string() ? std::string_view(value->get_string()) : std::string_view();
}

std::vector<std::string_view> args_of(const json::object& entry) {
  std::vector<std::string_view> args;
  if (const json::value* list = entry.if_contains("args"); list && list->is_array()) {
    args.reserve(list->get_array().size());
    for (const auto& arg : list->get_array()) {
      if (arg.is_string()) args.emplace_back(arg.get_string());
    }
  }
  return args;
}

std::string_view without_trailing_slash(std::string_view address) {
  while (address.ends_with('/')) address.remove_suffix(1);
  return address;
}

std::string_view program_name(std::string_view command) {
  const std::size_t slash = command.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? command : command.substr(slash + 1);
  if (name.ends_with(".cmd") || name.ends_with(".exe")) name.remove_suffix(4);
  return name;
}

// A package as its runner names it, without the version: "@scope/pkg@1.2" → "@scope/pkg",
// "pkg==1.0" → "pkg", "image:tag" → "image".
std::string_view without_version(std::string_view runner, std::string_view package) {
  if (runner == "uvx" || runner == "pipx") return package.substr(0, package.find_first_of("=<>["));
  if (runner == "docker") {
    const std::size_t slash = package.rfind('/');
    const std::size_t colon = package.find(':', slash == std::string_view::npos ? 0 : slash);
    return package.substr(0, std::min(colon, package.find('@')));
  }
  const std::size_t at = package.find('@', package.starts_with('@') ? 1 : 0);
  return package.substr(0, at);
}

// docker's options that take a value as the next argument.
bool takes_docker_value(std::string_view option) {
  static constexpr std::string_view with_value[] = {"-e",     "-v", "--env",    "--mount", "--network",
                                                    "--name", "-p", "--volume", "-w",      "--user"};
  return option.find('=') == std::string_view::npos && std::ranges::find(with_value, option) != std::end(with_value);
}

// The package a runner starts: the first argument that is not an option (docker: after "run"
// and its options, which may take values, so the last argument before the package's own is
// hard to tell; the image is the first argument after the options that looks like one).
std::optional<std::string_view> package_of(std::string_view runner, const std::vector<std::string_view>& args) {
  static constexpr std::string_view runners[] = {"npx", "bunx", "pnpx", "uvx", "pipx", "dnx", "docker", "deno"};
  if (std::ranges::find(runners, runner) == std::end(runners)) return std::nullopt;
  bool value_next = false;
  for (std::string_view arg : args) {
    if (runner == "docker" && (arg == "run" || value_next)) {
      value_next = false;
      continue;
    }
    if (arg.starts_with("-")) {
      value_next = runner == "docker" && takes_docker_value(arg);
      continue;
    }
    if ((runner == "pipx" || runner == "deno") && arg == "run") continue;
    return without_version(runner, arg);
  }
  return std::nullopt;
}

// A value as the page gets it, whole: the page masks secrets by the rules every view uses.
json::value whole_value(const json::value* value) { return value ? *value : json::value(nullptr); }

// A field an entry is compared on, by its name: "command", or "env.API_KEY" for a member of a map.
struct Field {
  std::string name;
  const json::value* value;
};

// The fields of an entry, by name.
std::vector<Field> fields_of(const json::value& value) {
  std::vector<Field> fields;
  if (!value.is_object()) return fields;
  const json::object& entry = value.get_object();
  for (std::string_view key : {"command", "args", "url", "type", "cwd"}) {
    if (const json::value* member = entry.if_contains(key)) fields.push_back({std::string(key), member});
  }
  for (std::string_view map : {"env", "headers"}) {
    const json::value* members = entry.if_contains(map);
    if (!members || !members->is_object()) continue;
    for (const auto& member : members->get_object()) {
      fields.push_back({std::string(map) + "." + std::string(member.key()), &member.value()});
    }
  }
  std::ranges::sort(fields, {}, &Field::name);
  return fields;
}

const json::value* value_of(const std::vector<Field>& fields, const std::string& name) {
  auto found = std::ranges::lower_bound(fields, name, {}, &Field::name);
  return found != fields.end() && found->name == name ? found->value : nullptr;
}

json::array differences_of(const std::vector<const PlacedServer*>& members, const json::storage_ptr& storage) {
  // Most groups are one server copied alike into several apps: nothing to take apart.
  const json::value& first = *members.front()->entry;
  if (std::ranges::all_of(members, [&](const PlacedServer* member) { return *member->entry == first; })) {
    return json::array(storage);
  }
  std::vector<std::vector<Field>> fields;
  std::vector<std::string> names;
  for (const PlacedServer* member : members) {
    fields.push_back(fields_of(*member->entry));
    for (const Field& field : fields.back()) names.push_back(field.name);
  }
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  json::array differences(storage);
  for (const std::string& name : names) {
    const json::value* a = value_of(fields[0], name);
    bool differ = false;
    for (std::size_t i = 1; i < members.size() && !differ; ++i) {
      const json::value* b = value_of(fields[i], name);
      differ = (a == nullptr) != (b == nullptr) || (a && *a != *b);
    }
    if (!differ) continue;
    json::array values(storage);
    for (std::size_t i = 0; i < members.size(); ++i) {
      values.push_back(
          json::object({{"client", members[i]->client}, {"value", whole_value(value_of(fields[i], name))}}, storage));
    }
    differences.push_back(json::object({{"field", name}, {"values", std::move(values)}}, storage));
  }
  return differences;
}

struct Groups {
  std::vector<std::size_t> parent;
  std::size_t root(std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void join(std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    // The group keeps its first member as its root, so groups come in the order of their first.
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

}  // namespace

std::vector<std::string> identity_keys(const json::value& value) {
  std::vector<std::string> keys;
  if (!value.is_object()) return keys;
  const json::object& entry = value.get_object();
  if (std::string_view url = text_at(entry, "url"); !url.empty()) {
    keys.push_back("url:" + std::string(without_trailing_slash(url)));
  }
  const std::string_view runner = program_name(text_at(entry, "command"));
  const std::vector<std::string_view> args = args_of(entry);
  // A remote reached through mcp-remote is the server at its address.
  const auto bridge = std::ranges::find_if(args, [](std::string_view arg) { return arg.starts_with("mcp-remote"); });
  if (bridge != args.end() && bridge + 1 != args.end() && (bridge + 1)->starts_with("http")) {
    keys.push_back("url:" + std::string(without_trailing_slash(*(bridge + 1))));
  } else if (auto package = package_of(runner, args)) {
    keys.push_back("package:" + std::string(runner) + " " + std::string(*package));
  }
  return keys;
}

json::array group_servers(const std::vector<PlacedServer>& servers, json::storage_ptr storage) {
  Groups groups{std::vector<std::size_t>(servers.size())};
  std::iota(groups.parent.begin(), groups.parent.end(), 0);
  // A name is the caller's text; the other keys are made for each server.
  std::unordered_map<std::string_view, std::size_t> first_named;
  std::unordered_map<std::string, std::size_t> first_with;
  first_named.reserve(servers.size());
  first_with.reserve(servers.size());
  const auto join_first = [&](auto& first, auto key, std::size_t i) {
    auto [found, added] = first.try_emplace(std::move(key), i);
    if (!added) groups.join(found->second, i);
  };
  for (std::size_t i = 0; i < servers.size(); ++i) {
    join_first(first_named, servers[i].name, i);
    for (std::string& key : identity_keys(*servers[i].entry)) join_first(first_with, std::move(key), i);
  }
  // A group's root is its first member, so the roots in order are the groups in order.
  std::vector<std::vector<const PlacedServer*>> members(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) members[groups.root(i)].push_back(&servers[i]);
  json::array result(storage);
  for (const auto& group : members) {
    if (group.empty()) continue;
    json::array listed(storage);
    listed.reserve(group.size());
    for (const PlacedServer* member : group) {
      json::object& shown = listed.emplace_back(json::object(storage)).get_object();
      shown.reserve(3);
      shown.emplace("client", member->client);
      shown.emplace("name", member->name);
      shown.emplace("enabled", member->enabled);
    }
    json::object& shown = result.emplace_back(json::object(storage)).get_object();
    shown.reserve(3);
    shown.emplace("name", group.front()->name);
    shown.emplace("members", std::move(listed));
    shown.emplace("differences", group.size() > 1 ? differences_of(group, storage) : json::array(storage));
  }
  return result;
}

}  // namespace config
