#pragma once
// The rules a server name and a server entry must meet before the program writes them.
#include <boost/json/value.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace config {

inline constexpr std::size_t max_server_name_bytes = 100;

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view utf8);

// A text that is empty or only Unicode white space.
bool is_blank(std::string_view utf8);

// The trimmed name, or "Server name cannot be empty" / "\"{name}\" is not a valid server name (…)".
std::expected<std::string, std::string> validate_server_name(std::string_view name);

// Success, or the first rule the entry breaks (object; command or address; "args"; "env").
std::expected<void, std::string> validate_server_entry(const boost::json::value& entry);

}  // namespace config
