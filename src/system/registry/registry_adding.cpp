#include "system/registry/registry_adding.h"

#include "system/registry/registry_entries.h"
#include "system/registry/registry_origins.h"
#include "system/registry/registry_servers.h"

namespace registry {

namespace json = boost::json;

std::expected<json::object, std::string> registry_built_entry(const AddRequest& request) {
  auto server = registry_server_json(request.server, request.version);
  if (!server) return std::unexpected(server.error());
  if (server->status == "deleted") return std::unexpected("The registry has deleted this version of the server; Morvane won't add it.");
  auto entry = registry_entry(server->server, request.choice, request.values, request.from_variables);
  if (!entry) return std::unexpected(entry.error());
  json::array warnings;
  if (server->status == "deprecated") warnings.emplace_back("The registry marks this version as deprecated.");
  return json::object{{"entry", std::move(*entry)},
                      {"name", request.as.value_or(default_server_name(request.server))},
                      {"warnings", std::move(warnings)}};
}

std::expected<json::array, std::string> registry_add(const AddRequest& request, const config::TargetResolver& resolve) {
  auto built = registry_built_entry(request);
  if (!built) return std::unexpected(built.error());
  if (request.previewed && *request.previewed != built->at("entry")) {
    return std::unexpected("The registry's entry changed since the preview; look at it again.");
  }
  config::CopyRequest copy{"", std::string(built->at("name").get_string()), std::nullopt, request.to, request.dry_run,
                           request.replace, false, std::nullopt};
  auto results = config::copy_entry(built->at("entry"), copy, resolve);
  if (!results) return std::unexpected(results.error());
  for (auto& item : *results) {
    json::object& result = item.get_object();
    for (const auto& warning : built->at("warnings").get_array()) result["warnings"].get_array().push_back(warning);
    if (result.at("status") != "copied") continue;
    const Origin origin{request.server, request.version, request.choice};
    if (auto kept = remember_origin(result.at("client").get_string(), result.at("name").get_string(), origin); !kept) {
      result["warnings"].get_array().emplace_back("Added, but Morvane could not note where it came from: " + kept.error());
    }
  }
  return results;
}

}  // namespace registry
