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

#include "config/target.h"

namespace config {

// The refusal of a name in use.
std::string already_exists(std::string_view name);

// Adds (no original name) or edits in place, renaming when the name differs.
std::expected<void, std::string> save_server(const ResolvedTarget& target,
                                             std::optional<std::string_view> original_name, std::string_view name,
                                             const boost::json::value& entry);

// Removes the server from the client's file, the store and the native list.
std::expected<void, std::string> delete_server(const ResolvedTarget& target, std::string_view name);

// Adds each valid, new server; answers {name, ok, error} per server sent.
std::expected<boost::json::array, std::string> import_servers(const ResolvedTarget& target,
                                                              const boost::json::object& servers);

}  // namespace config
