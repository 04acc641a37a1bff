#include "config/servers/server_identity.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace config {
namespace {

namespace json = boost::json;

std::string text_at(const json::object& entry, std::string_view key) {
  const json::value* value = entry.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

std::vector<std::string> args_of(const json::object& entry) {
  std::vector<std::string> args;
  if (const json::value* list = entry.if_contains("args"); list && list->is_array()) {
    for (const auto& arg : list->get_array()) {
      if (arg.is_string()) args.emplace_back(arg.get_string());
    }
  }
  return args;
}

std::string without_trailing_slash(std::string address) {
  while (address.ends_with('/')) address.pop_back();
  return address;
}

std::string program_name(std::string_view command) {
  const std::size_t slash = command.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? command : command.substr(slash + 1));
  if (name.ends_with(".cmd") || name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

// A package as its runner names it, without the version: "@scope/pkg@1.2" → "@scope/pkg",
// "pkg==1.0" → "pkg", "image:tag" → "image".
std::string without_version(std::string_view runner, std::string_view package) {
  if (runner == "uvx" || runner == "pipx") return std::string(package.substr(0, package.find_first_of("=<>[")));
  if (runner == "docker") {
    const std::size_t slash = package.rfind('/');
    const std::size_t colon = package.find(':', slash == std::string_view::npos ? 0 : slash);
    return std::string(package.substr(0, std::min(colon, package.find('@'))));
  }
  const std::size_t at = package.find('@', package.starts_with('@') ? 1 : 0);
  return std::string(package.substr(0, at));
}

// The package a runner starts: the first argument that is not an option (docker: after "run"
// and its options, which may take values, so the last argument before the package's own is
// hard to tell; the image is the first argument after the options that looks like one).
std::optional<std::string> package_of(const std::string& runner, const std::vector<std::string>& args) {
  static const std::vector<std::string> runners = {"npx", "bunx", "pnpx", "uvx", "pipx", "dnx", "docker", "deno"};
  if (std::ranges::find(runners, runner) == runners.end()) return std::nullopt;
  bool value_next = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (runner == "docker" && (arg == "run" || value_next)) {
      value_next = false;
      continue;
    }
    if (arg.starts_with("-")) {
      // docker's options that take a value as the next argument.
      value_next = runner == "docker" && arg.find('=') == std::string::npos &&
                   (arg == "-e" || arg == "-v" || arg == "--env" || arg == "--mount" || arg == "--network" ||
                    arg == "--name" || arg == "-p" || arg == "--volume" || arg == "-w" || arg == "--user");
      continue;
    }
    if (runner == "pipx" && arg == "run") continue;
    if (runner == "deno" && arg == "run") continue;
    return without_version(runner, arg);
  }
  return std::nullopt;
}

// Values under names like these hold credentials: compared whole, shown masked.
bool is_secret_name(std::string_view name) {
  std::string lower(name);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view word : {"key", "token", "secret", "password", "passwd", "auth", "credential", "cookie", "pat"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

json::value shown(std::string_view name, const json::value* value) {
  if (value == nullptr) return nullptr;
  if (value->is_string() && is_secret_name(name) && !value->get_string().starts_with("${")) return "\u2022\u2022\u2022\u2022";
  return *value;
}

// The fields an entry is compared on, each by its name.
std::map<std::string, const json::value*> fields_of(const json::object& entry) {
  std::map<std::string, const json::value*> fields;
  for (std::string_view key : {"command", "args", "url", "type", "cwd"}) {
    if (const json::value* value = entry.if_contains(key)) fields[std::string(key)] = value;
  }
  for (std::string_view group : {"env", "headers"}) {
    const json::value* members = entry.if_contains(group);
    if (!members || !members->is_object()) continue;
    for (const auto& member : members->get_object()) {
      fields[std::string(group) + "." + std::string(member.key())] = &member.value();
    }
  }
  return fields;
}

json::array differences_of(const std::vector<const PlacedServer*>& members) {
  // Most groups are one server copied alike into several apps: nothing to take apart.
  const json::value& first = *members.front()->entry;
  if (std::ranges::all_of(members, [&](const PlacedServer* member) { return *member->entry == first; })) return {};
  std::vector<std::map<std::string, const json::value*>> fields;
  std::map<std::string, bool> names;
  for (const PlacedServer* member : members) {
    static const json::object no_entry;
    fields.push_back(fields_of(member->entry->is_object() ? member->entry->get_object() : no_entry));
    for (const auto& [name, _] : fields.back()) names[name] = true;
  }
  json::array differences;
  for (const auto& [name, _] : names) {
    const auto value_of = [&](std::size_t i) {
      auto found = fields[i].find(name);
      return found == fields[i].end() ? nullptr : found->second;
    };
    bool differ = false;
    for (std::size_t i = 1; i < members.size() && !differ; ++i) {
      const json::value* a = value_of(0);
      const json::value* b = value_of(i);
      differ = (a == nullptr) != (b == nullptr) || (a && *a != *b);
    }
    if (!differ) continue;
    json::array values;
    const std::string shown_name = name.substr(name.find('.') + 1);
    for (std::size_t i = 0; i < members.size(); ++i) {
      values.push_back(json::object{{"client", members[i]->client}, {"value", shown(shown_name, value_of(i))}});
    }
    differences.push_back(json::object{{"field", name}, {"values", std::move(values)}});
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
  if (std::string url = text_at(entry, "url"); !url.empty()) keys.push_back("url:" + without_trailing_slash(url));
  const std::string runner = program_name(text_at(entry, "command"));
  const std::vector<std::string> args = args_of(entry);
  // A remote reached through mcp-remote is the server at its address.
  const auto bridge = std::ranges::find_if(args, [](const std::string& arg) { return arg.starts_with("mcp-remote"); });
  if (bridge != args.end() && bridge + 1 != args.end() && (bridge + 1)->starts_with("http")) {
    keys.push_back("url:" + without_trailing_slash(*(bridge + 1)));
  } else if (auto package = package_of(runner, args)) {
    keys.push_back("package:" + runner + " " + *package);
  }
  return keys;
}

json::array group_servers(const std::vector<PlacedServer>& servers) {
  Groups groups{std::vector<std::size_t>(servers.size())};
  std::iota(groups.parent.begin(), groups.parent.end(), 0);
  std::unordered_map<std::string, std::size_t> first_with;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    std::vector<std::string> keys = identity_keys(*servers[i].entry);
    keys.push_back("name:" + servers[i].name);
    for (const auto& key : keys) {
      auto [found, added] = first_with.try_emplace(key, i);
      if (!added) groups.join(found->second, i);
    }
  }
  std::map<std::size_t, std::vector<const PlacedServer*>> members;
  for (std::size_t i = 0; i < servers.size(); ++i) members[groups.root(i)].push_back(&servers[i]);
  json::array result;
  for (const auto& [root, group] : members) {
    json::array listed;
    for (const PlacedServer* member : group) {
      listed.push_back(json::object{{"client", member->client}, {"name", member->name}, {"enabled", member->enabled}});
    }
    result.push_back(json::object{{"name", group.front()->name}, {"members", std::move(listed)},
                                  {"differences", group.size() > 1 ? differences_of(group) : json::array()}});
  }
  return result;
}

}  // namespace config
