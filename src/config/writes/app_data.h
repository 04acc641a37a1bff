#pragma once
// The application's own data folder and its settings file (consents, remembered projects).
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "config/writes/data_folder.h"
#include "config/writes/safe_write.h"

namespace config {

std::filesystem::path settings_path(const std::filesystem::path& data_dir);

// The settings object; empty when the file is missing, unreadable, not JSON or not an object.
boost::json::object read_app_settings(const std::filesystem::path& data_dir);

// Writes the settings document back, without a backup; taking turns with other writers and
// starting again from a fresh read when another program changed it meanwhile. A settings file
// that is not a JSON object is copied aside (settings.json.unreadable-{time}) before it is
// replaced, so nothing the user had is lost; one that can't be read at all fails the change.
std::expected<void, std::string> change_app_settings(const std::filesystem::path& data_dir,
                                                     const std::function<void(boost::json::object&)>& change);

// True exactly when the settings' "access" member for the key is the JSON boolean true.
bool has_access(const boost::json::object& settings, std::string_view store_key);

// Copies the data folder of the earlier release ("com.quindle.app") once, never overwriting.
// Failures are ignored: start-up always goes on.
void migrate_earlier_data_folder();

}  // namespace config
