#pragma once
// The project folders remembered per app, their discovery from Claude Code's projects, and the
// app_projects, add_project and forget_project commands.
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// [{path, name, count, exists}] for the app's remembered and discovered folders, by name.
std::expected<boost::json::array, std::string> app_projects(std::string_view app_id);

// Asks for a folder and remembers it; null when the user chose none.
std::expected<boost::json::value, std::string> add_project(
    std::string_view app_id, const std::function<std::optional<std::string>()>& choose_folder);

// Forgets every remembered folder equal to the path.
std::expected<void, std::string> forget_project(std::string_view app_id, std::string_view path);

}  // namespace config
