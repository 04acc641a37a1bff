#pragma once
// Adding, editing, renaming, deleting and importing servers. Every other member of the
// client's file keeps its value and place; servers keep their order.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "config/apps/target.h"

namespace config {

// The refusal of a name in use.
std::string already_exists(std::string_view name);

// Each change answers the target's servers as they now are (as list_servers lists them), from
// what it has just written, so that nothing reads the file again to show them.

// Adds (no original name) or edits in place, renaming when the name differs.
std::expected<boost::json::array, std::string> save_server(const ResolvedTarget& target,
                                                           std::optional<std::string_view> original_name,
                                                           std::string_view name, const boost::json::value& entry);

// Removes the server from the client's file, the store and the native list.
std::expected<boost::json::array, std::string> delete_server(const ResolvedTarget& target, std::string_view name);

struct Imported {
  boost::json::array results;  // {name, ok, error} per server sent
  boost::json::array servers;
};

// Adds each valid, new server.
std::expected<Imported, std::string> import_servers(const ResolvedTarget& target, const boost::json::object& servers);

}  // namespace config
