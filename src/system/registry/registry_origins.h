#pragma once
// Where the servers added from the registry came from, kept in Morvane's settings (never in the
// app's file): per client key and server name, the registry server, its version and the
// package or remote chosen. It tells when the registry has a newer version, and updating
// changes only the version an entry runs.
#include <boost/json/array.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "config/apps/target.h"

namespace registry {

struct Origin {
  std::string server;   // the registry's name
  std::string version;
  std::string choice;   // "package:N" or "remote:N"
};

std::expected<void, std::string> remember_origin(std::string_view client_key, std::string_view name, const Origin& origin);

std::optional<Origin> origin_of(std::string_view client_key, std::string_view name);

// The target's servers added from the registry that run a version older than its latest:
// [{name, registryName, version, latest}]. A server renamed, or edited so that it no longer
// runs the version it was added with, is left out.
std::expected<boost::json::array, std::string> registry_updates(const config::ResolvedTarget& target,
                                                                std::string_view client_key);

// Changes the version the server runs to the registry's latest, nothing else, and answers the
// target's servers as they now are.
std::expected<boost::json::array, std::string> registry_update(const config::ResolvedTarget& target,
                                                               std::string_view client_key, std::string_view name);

}  // namespace registry
