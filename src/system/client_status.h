#pragma once
// What the interface asks first about a client, the user's consent, and showing a client's
// files in the file manager.
#include <boost/json/object.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "config/apps/target.h"

namespace system_services {

// {config_path, config_exists, claude_running, is_override, access_granted}
std::expected<boost::json::object, std::string> client_status(std::string_view client_key,
                                                              const config::ResolvedTarget& target);

// Records the consent under the key's store key; other members of the settings file stay.
std::expected<void, std::string> set_access(std::string_view client_key, bool allowed);

// Shows the configuration file (or, when it is missing, its folder) in the file manager.
std::expected<void, std::string> reveal_config(const config::ResolvedTarget& target);

// Creates the backups folder when missing and shows it in the file manager.
std::expected<void, std::string> reveal_backups(const config::ResolvedTarget& target);

}  // namespace system_services
