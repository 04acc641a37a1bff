#pragma once
// Named sets of servers ("Work", "Writing") switched on or off together in every app that has
// them. Sets live in Morvane's settings; switching one uses each app's own off-switch, so the
// apps' files stay valid without Morvane.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/apps/target.h"

namespace config {

// One server of a set: with a client, that app's entry of that name; without, the server of that
// name in every app, and in an app without that name its one entry of the same server (see
// group_servers), unless some app has several entries of that server.
struct SetMember {
  std::string client;  // a client key, or empty
  std::string name;
};

// A set's member as the page sends it: a name, or {client, name}; nothing for anything else.
std::optional<SetMember> set_member_of(const boost::json::value& value);

// [{name, servers: [names or {client, name}]}], in the order they were made.
boost::json::array server_sets(const boost::json::object& settings);

// Adds the set, or replaces the one of the same name.
std::expected<void, std::string> save_server_set(std::string_view name, const std::vector<SetMember>& servers);

std::expected<void, std::string> delete_server_set(std::string_view name);

using ConsentedTarget = std::function<std::expected<ResolvedTarget, std::string>(std::string_view)>;

// Switches the set's entries in every app Morvane may open, each app's in the order that brings
// them back where they stood: one {client, name, status ("switched", "already" or "failed"),
// error} per entry.
std::expected<boost::json::array, std::string> switch_server_set(std::string_view name, bool enabled,
                                                                 const ConsentedTarget& resolve);

}  // namespace config
