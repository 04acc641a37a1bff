#pragma once
// Named sets of servers ("Work", "Writing") switched on or off together in every app that has
// them. Sets live in Morvane's settings; switching one uses each app's own off-switch, so the
// apps' files stay valid without Morvane.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/apps/target.h"

namespace config {

// [{name, servers: [server names]}], in the order they were made.
boost::json::array server_sets(const boost::json::object& settings);

// Adds the set, or replaces the one of the same name.
std::expected<void, std::string> save_server_set(std::string_view name, const std::vector<std::string>& servers);

std::expected<void, std::string> delete_server_set(std::string_view name);

using ConsentedTarget = std::function<std::expected<ResolvedTarget, std::string>(std::string_view)>;

// Switches every server of the set in every app Morvane may open that has it (found by the
// overview's identity: a server of another name that is the same server counts): one
// {client, name, status ("switched", "already" or "failed"), error} per server and app.
std::expected<boost::json::array, std::string> switch_server_set(std::string_view name, bool enabled,
                                                                 const ConsentedTarget& resolve);

}  // namespace config
