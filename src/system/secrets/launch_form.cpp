#include "system/secrets/launch_form.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <filesystem>

namespace secrets {
namespace {

namespace json = boost::json;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "NAME=KEY", or "NAME" alone for a secret kept under the variable's own name.
std::expected<SecretUse, std::string> parse_use(std::string_view given) {
  const auto equals = given.find('=');
  const std::string_view variable = given.substr(0, equals);
  SecretUse use{std::string(variable), std::string(equals == given.npos ? variable : given.substr(equals + 1))};
  if (!valid_variable_name(use.variable)) return std::unexpected("Not a variable name: \"" + use.variable + "\"");
  if (!valid_secret_name(use.secret)) return std::unexpected("Not a secret's name: \"" + use.secret + "\"");
  return use;
}

// "morvane" or "morvane.exe", wherever it lies.
bool names_the_launcher(std::string_view command) {
  std::string stem = std::filesystem::path(std::string(command)).stem().string();
  std::ranges::transform(stem, stem.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return stem == "morvane";
}

}  // namespace

bool valid_secret_name(std::string_view name) {
  return !name.empty() && name.size() <= 100 &&
         std::ranges::all_of(name, [](char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '-' || c == '.'; });
}

bool valid_variable_name(std::string_view name) {
  return !name.empty() && !is_digit(name.front()) &&
         std::ranges::all_of(name, [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
}

std::expected<Launch, std::string> parse_launch(std::span<const std::string_view> arguments) {
  Launch launch;
  std::size_t at = 0;
  for (; at < arguments.size() && arguments[at] != "--"; ++at) {
    std::string_view given;
    if (arguments[at].starts_with("--secret=")) {
      given = arguments[at].substr(9);
    } else if (arguments[at] == "--secret" && at + 1 < arguments.size()) {
      given = arguments[++at];
    } else {
      return std::unexpected(std::string(launch_usage));
    }
    auto use = parse_use(given);
    if (!use) return std::unexpected(use.error());
    launch.secrets.push_back(std::move(*use));
  }
  if (at + 1 >= arguments.size()) return std::unexpected(std::string(launch_usage));
  launch.command = arguments[at + 1];
  for (std::size_t i = at + 2; i < arguments.size(); ++i) launch.arguments.emplace_back(arguments[i]);
  return launch;
}

std::vector<std::string> launch_arguments(const Launch& launch) {
  std::vector<std::string> arguments{"run"};
  for (const auto& use : launch.secrets) {
    arguments.emplace_back("--secret");
    arguments.push_back(use.variable == use.secret ? use.variable : use.variable + "=" + use.secret);
  }
  arguments.emplace_back("--");
  arguments.push_back(launch.command);
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  return arguments;
}

std::optional<Launch> launch_of_entry(const json::value& entry) {
  if (!entry.is_object()) return std::nullopt;
  const json::value* command = entry.get_object().if_contains("command");
  const json::value* args = entry.get_object().if_contains("args");
  if (!command || !command->is_string() || !names_the_launcher(command->get_string())) return std::nullopt;
  if (!args || !args->is_array() || args->get_array().empty()) return std::nullopt;
  std::vector<std::string_view> words;
  for (const auto& arg : args->get_array()) {
    if (!arg.is_string()) return std::nullopt;
    words.emplace_back(arg.get_string());
  }
  if (words.front() != "run") return std::nullopt;
  auto launch = parse_launch(std::span(words).subspan(1));
  if (!launch) return std::nullopt;
  return std::move(*launch);
}

}  // namespace secrets
