#pragma once
// The application's own data folder and its settings file (consents, remembered projects).
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace config {

// (Roaming AppData)/com.morvane.desktop, or the platform's description of why it is unknown.
std::expected<std::filesystem::path, std::string> app_data_dir();

std::filesystem::path settings_path(const std::filesystem::path& data_dir);

// The settings object; empty when the file is missing, unreadable, not JSON or not an object.
boost::json::object read_app_settings(const std::filesystem::path& data_dir);

// True exactly when the settings' "access" member for the key is the JSON boolean true.
bool has_access(const boost::json::object& settings, std::string_view store_key);

// Copies the data folder of the earlier release ("com.quindle.app") once, never overwriting.
// Failures are ignored: start-up always goes on.
void migrate_earlier_data_folder();

}  // namespace config
