#pragma once
// What Morvane takes from a registry's server.json, and what it refuses: a registry is anyone's
// server, so its text never names the user's variables, never becomes an option of the runner
// that starts the package, and never carries a name or value an app's file can't hold safely.
#include <boost/json/object.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace registry {

// Whether the text holds a form some app expands from the user's environment: ${…} (and
// ${env:…}, ${input:…}), {env:…}, $NAME, %NAME%.
bool has_variable_reference(std::string_view text);

// Whether the text holds a control character (a line break, a tab, NUL, DEL).
bool has_control_character(std::string_view text);

// [A-Za-z_][A-Za-z0-9_]*
bool is_variable_name(std::string_view name);

// An HTTP token (RFC 9110): letters, digits and !#$%&'*+-.^_`|~.
bool is_header_name(std::string_view name);

// Every text of a package (command is the runner that starts it: "npx", "uvx", "docker", "dnx")
// or of a remote (command empty), checked before anything is built from it; the sentence names
// the field at fault.
std::expected<void, std::string> check_registry_text(const boost::json::object& item, std::string_view command);

// A remote's address once its variables are filled in: https, or http to this computer only,
// with no user name or password.
std::expected<void, std::string> check_remote_address(std::string_view url);

// The package's runtime arguments (those before its identifier, read by the runner itself)
// against the few options each runner takes from a registry (registry_runtime_arguments.cpp).
std::expected<void, std::string> check_runtime_arguments(const boost::json::object& package, std::string_view command);

// One runtime argument as it will be written, its value filled in (empty for a flag of its own).
std::expected<void, std::string> check_runtime_argument(std::string_view command, std::string_view name,
                                                        std::string_view value, const boost::json::object& package);

}  // namespace registry
