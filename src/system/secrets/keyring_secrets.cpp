#include "system/secrets/keyring_secrets.h"

#include <boost/json/array.hpp>

#include <map>

#include "config/overview.h"
#include "platform/keyring.h"
#include "system/secrets/launch_form.h"

namespace secrets {
namespace {

namespace json = boost::json;

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// For each secret an entry asks the launcher for: {client, app, server} of those entries.
std::map<std::string, json::array> entries_by_secret(const json::object& settings) {
  std::map<std::string, json::array> uses;
  const json::object everything = config::overview(settings);
  for (const auto& app : everything.at("apps").get_array()) {
    const json::value* servers = app.get_object().if_contains("servers");
    if (!servers) continue;
    for (const auto& server : servers->get_array()) {
      auto launch = launch_of_entry(server.get_object().at("entry"));
      if (!launch) continue;
      for (const auto& use : launch->secrets) {
        uses[use.secret].push_back(json::object{{"client", app.get_object().at("client")},
                                                {"app", app.get_object().at("app")},
                                                {"server", server.get_object().at("name")}});
      }
    }
  }
  return uses;
}

std::expected<void, std::string> check_name(std::string_view name) {
  if (valid_secret_name(name)) return {};
  return std::unexpected("A secret's name is 1 to 100 letters, digits, \"_\", \"-\" or \".\": " + quoted(name) +
                         " is not.");
}

std::string not_in_keyring(std::string_view name) { return "The keyring holds no secret named " + quoted(name) + "."; }

}  // namespace

json::object list_secrets(const json::object& settings) {
  auto stored = platform::list_keyring_secrets();
  auto uses = entries_by_secret(settings);
  json::object answer{{"available", stored.has_value()}, {"locked", stored && stored->locked}};
  if (!stored) answer["message"] = stored.error();
  if (stored && stored->locked) answer["message"] = platform::keyring_locked;
  std::map<std::string, bool> names;
  if (stored) {
    for (const auto& name : stored->names) names[name] = true;
  }
  for (const auto& [name, entries] : uses) names.try_emplace(name, false);
  json::array secrets;
  for (const auto& [name, in_keyring] : names) {
    auto used = uses.find(name);
    secrets.push_back(json::object{{"name", name},
                                   {"stored", in_keyring},
                                   {"usedBy", used == uses.end() ? json::array() : used->second}});
  }
  answer["secrets"] = std::move(secrets);
  return answer;
}

std::expected<void, std::string> set_secret(std::string_view name, std::string_view value) {
  if (auto checked = check_name(name); !checked) return checked;
  if (value.empty()) return std::unexpected(std::string("A secret can't be empty."));
  return platform::write_keyring_secret(name, value);
}

std::expected<std::string, std::string> reveal_secret(std::string_view name) {
  auto value = platform::read_keyring_secret(name);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(not_in_keyring(name));
  return std::move(**value);
}

std::expected<void, std::string> delete_secret(std::string_view name) {
  auto deleted = platform::delete_keyring_secret(name);
  if (!deleted) return std::unexpected(deleted.error());
  if (!*deleted) return std::unexpected(not_in_keyring(name));
  return {};
}

std::expected<void, std::string> rename_secret(std::string_view from, std::string_view to, const json::object& settings) {
  if (auto checked = check_name(to); !checked) return checked;
  auto uses = entries_by_secret(settings);
  if (auto used = uses.find(std::string(from)); used != uses.end()) {
    const json::object& first = used->second.front().get_object();
    return std::unexpected(quoted(from) + " is used by " + std::string(first.at("server").get_string()) + " in " +
                           std::string(first.at("app").get_string()) +
                           (used->second.size() > 1 ? " and other entries" : "") +
                           ": those entries would lose it, so it keeps its name.");
  }
  auto existing = platform::read_keyring_secret(to);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) return std::unexpected("The keyring already holds a secret named " + quoted(to) + ".");
  auto value = reveal_secret(from);
  if (!value) return std::unexpected(value.error());
  if (auto written = platform::write_keyring_secret(to, *value); !written) return written;
  return delete_secret(from);
}

}  // namespace secrets
