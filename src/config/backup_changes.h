#pragma once
// The backup_changes command: what restoring a backup would do to a target's servers, by name.
#include <boost/json/object.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "config/target.h"

namespace config {

// {adds, removes, changes}: the servers the restore would put back, take away, and write
// differently (settings or on/off), each in name order.
std::expected<boost::json::object, std::string> backup_changes(const ResolvedTarget& target,
                                                              std::string_view file_name);

}  // namespace config
