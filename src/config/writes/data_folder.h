#pragma once
// Where the application keeps its own data: settings, switched-off servers, backups and locks.
#include <expected>
#include <filesystem>
#include <string>

namespace config {

// (Roaming AppData)/com.morvane.desktop, or the platform's description of why it is unknown.
std::expected<std::filesystem::path, std::string> app_data_dir();

}  // namespace config
