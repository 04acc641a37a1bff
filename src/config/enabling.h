#pragma once
// Switching servers off and on without losing them: the set_enabled command, and the change
// of a client's own list of switched-off names that renames and deletes share.
#include <boost/json/array.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/apps/target.h"
#include "config/writes/safe_write.h"

namespace config {

enum class TurnOff { yes, no };

// Removes every occurrence of name from the target's native list and, when turning off, appends
// the replacement name (or the name). Writes the list's file, with a backup, only when the list
// changes; does nothing for targets without a native list. loaded, when given, is the list's
// file as the command has just read it.
std::expected<void, std::string> update_native_disable_list(const ResolvedTarget& target, std::string_view name,
                                                            TurnOff turn_off,
                                                            std::optional<std::string_view> replacement = {},
                                                            LoadedDocument* loaded = nullptr);

// Switches the named server on or off for the target; answers the target's servers as they now
// are (as list_servers lists them), from what was just written.
std::expected<boost::json::array, std::string> set_enabled(const ResolvedTarget& target, std::string_view name,
                                                           bool enabled);

// The order in which to switch several servers of the target so that each comes back where it
// stood: off from the top of the file down, on in the reverse order they went off. Names it
// doesn't find keep their order, after the others.
std::expected<std::vector<std::string>, std::string> switching_order(const ResolvedTarget& target,
                                                                     std::vector<std::string> names, bool enabled);

}  // namespace config
