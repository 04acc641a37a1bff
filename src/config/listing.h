#pragma once
// The list_servers command: every server of a target, switched on or off, in name order.
#include <boost/json/array.hpp>

#include <expected>
#include <string>

#include "config/target.h"

namespace config {

// Items {name, enabled, entry}; fails as a whole when any read fails.
std::expected<boost::json::array, std::string> list_servers(const ResolvedTarget& target);

}  // namespace config
