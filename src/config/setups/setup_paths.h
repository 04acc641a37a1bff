#pragma once
// Paths in a setup file travel between computers: a path inside the user's home is written as
// "~/" and the rest (with "/" between components), and read back into this computer's home; a
// path that still names another system's place (a Windows drive on Linux, another user's home)
// is found so the user can map it before importing.
#include <boost/json/value.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// Every string in the value with the home's paths written as "~/…" (at its start or after "=").
void write_home_relative(boost::json::value& value, const std::filesystem::path& home);

// Every "~/…" in the value's strings written as a path in this home, with this system's separators.
void read_home_relative(boost::json::value& value, const std::filesystem::path& home);

// Why the text is a path this computer can't use: "a Windows path", "a path of another system"
// or "a home folder of another user"; nothing when it isn't one.
std::optional<std::string> foreign_path(std::string_view text, const std::filesystem::path& home);

// Every string of the value that starts with one of the map's prefixes gets the mapped prefix
// instead, its separators turned into the mapped one's.
void map_paths(boost::json::value& value, const std::map<std::string, std::string>& prefixes);

// Applies the function to every string value (not member names) in the value.
void for_each_string(boost::json::value& value, const std::function<void(boost::json::string&)>& change);
void for_each_string(const boost::json::value& value, const std::function<void(std::string_view)>& see);

// "/" between components.
std::string forward_slashes(std::string_view text);

}  // namespace config
