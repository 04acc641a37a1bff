#pragma once
// The launcher's form: `morvane run --secret NAME[=KEY] … -- COMMAND ARGS…`, read from the command
// line and from an entry, and written into an entry in place of a plain secret.
#include <boost/json/value.hpp>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace secrets {

struct SecretUse {
  std::string variable;  // what the server reads from its environment
  std::string secret;    // the name the keyring knows it by
};

struct Launch {
  std::vector<SecretUse> secrets;
  std::string command;
  std::vector<std::string> arguments;
};

inline constexpr std::string_view launch_usage = "Usage: morvane run --secret NAME[=KEY] ... -- COMMAND [ARGS...]";

// A keyring name: 1 to 100 letters, digits, "_", "-" or ".".
bool valid_secret_name(std::string_view name);
// An environment variable's name: a letter or "_", then letters, digits or "_".
bool valid_variable_name(std::string_view name);

// The launch the arguments after "run" ask for; the error is one line for standard error.
std::expected<Launch, std::string> parse_launch(std::span<const std::string_view> arguments);

// The arguments after the launcher's path that ask for this launch ("run", "--secret", …).
std::vector<std::string> launch_arguments(const Launch& launch);

// The launch an entry (in the common shape) makes when it runs Morvane's launcher.
std::optional<Launch> launch_of_entry(const boost::json::value& entry);

}  // namespace secrets
