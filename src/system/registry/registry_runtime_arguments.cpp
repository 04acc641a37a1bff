// What a registry may pass to the runner itself. Runtime arguments come before the package's
// identifier, so the runner reads them as its own options: npx's --package runs another package,
// uvx's --from another source, docker's --privileged or -v /:/host opens the whole computer. Only
// the options below are taken, each with the values argued safe beside it.
#include <boost/json/array.hpp>

#include <regex>

#include "platform/text.h"
#include "system/registry/registry_checks.h"

namespace registry {
namespace {

namespace json = boost::json;

enum class Rule {
  python_version,     // uvx --python 3.12: which interpreter, from the user's machine or uv's own
  declared_variable,  // docker -e NAME: hands the container a variable the package declares
  network,            // docker --network none|bridge: no network, or Docker's default one
  loopback_port,      // docker -p 127.0.0.1:H:C: a port reachable from this computer only
  user_folder,        // docker --mount/-v whose host side is a folder the user types in
};

struct Allowed {
  std::string_view command;
  std::string_view name;
  Rule rule;
};

constexpr Allowed allowed[] = {
    {"uvx", "--python", Rule::python_version},  {"docker", "-e", Rule::declared_variable},
    {"docker", "--env", Rule::declared_variable}, {"docker", "--network", Rule::network},
    {"docker", "-p", Rule::loopback_port},       {"docker", "--publish", Rule::loopback_port},
    {"docker", "--mount", Rule::user_folder},    {"docker", "-v", Rule::user_folder},
    {"docker", "--volume", Rule::user_folder},
};

const Allowed* allowed_option(std::string_view command, std::string_view name) {
  for (const auto& row : allowed) {
    if (row.command == command && row.name == name) return &row;
  }
  return nullptr;
}

std::string text_at(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

std::string refused(std::string_view command, std::string_view what) {
  return "The registry asks to start " + std::string(command) + " with \u201c" +
         std::string(platform::utf8_prefix(what, 80)) + "\u201d, which Morvane doesn't let a registry decide; it won't run this version.";
}

bool matches(std::string_view text, const char* rule) {
  return std::regex_match(text.begin(), text.end(), std::regex(rule, std::regex::ECMAScript));
}

bool is_declared_variable(const json::object& package, std::string_view name) {
  const json::value* variables = package.if_contains("environmentVariables");
  if (!variables || !variables->is_array()) return false;
  for (const auto& variable : variables->get_array()) {
    if (variable.is_object() && text_at(variable.get_object(), "name") == name) return true;
  }
  return false;
}

// The host side of a mount is exactly one variable the user fills in (no default, no choices),
// the container side a fixed absolute path: the registry never picks a folder of the computer.
bool shares_a_user_folder(const json::object& argument) {
  std::smatch found;
  const std::string value = text_at(argument, "value");
  static const std::regex mount(R"(^type=bind,(?:src|source)=\{([A-Za-z0-9_]+)\},(?:dst|destination|target)=/[A-Za-z0-9._/-]*(?:,readonly)?$)");
  static const std::regex volume(R"(^\{([A-Za-z0-9_]+)\}:/[A-Za-z0-9._/-]*(?::ro)?$)");
  if (!std::regex_match(value, found, mount) && !std::regex_match(value, found, volume)) return false;
  const json::value* variables = argument.if_contains("variables");
  const json::value* source = variables && variables->is_object() ? variables->get_object().if_contains(found[1].str()) : nullptr;
  if (!source || !source->is_object()) return false;
  const json::object& definition = source->get_object();
  return text_at(definition, "default").empty() && !definition.contains("choices") && !definition.contains("value");
}

}  // namespace

std::expected<void, std::string> check_runtime_arguments(const json::object& package, std::string_view command) {
  const json::value* arguments = package.if_contains("runtimeArguments");
  if (!arguments || !arguments->is_array()) return {};
  for (const auto& each : arguments->get_array()) {
    const json::object empty;
    const json::object& argument = each.is_object() ? each.get_object() : empty;
    const std::string name = text_at(argument, "name");
    if (text_at(argument, "type") != "named") {
      std::string what = text_at(argument, "value");
      if (what.empty()) what = text_at(argument, "valueHint");
      return std::unexpected(refused(command, what));
    }
    const Allowed* option = allowed_option(command, name);
    if (!option || (option->rule == Rule::user_folder && !shares_a_user_folder(argument))) {
      return std::unexpected(refused(command, option ? name + " " + text_at(argument, "value") : name));
    }
  }
  return {};
}

std::expected<void, std::string> check_runtime_argument(std::string_view command, std::string_view name,
                                                        std::string_view value, const json::object& package) {
  const Allowed* option = allowed_option(command, name);
  bool fine = false;
  if (option) {
    switch (option->rule) {
      case Rule::python_version: fine = matches(value, R"(^[0-9]+(\.[0-9]+){0,2}$)"); break;
      case Rule::declared_variable: fine = is_declared_variable(package, value); break;
      case Rule::network: fine = value == "none" || value == "bridge"; break;
      case Rule::loopback_port: fine = matches(value, R"(^127\.0\.0\.1:[0-9]{1,5}:[0-9]{1,5}(/(tcp|udp))?$)"); break;
      case Rule::user_folder: fine = !value.empty(); break;
    }
  }
  if (fine) return {};
  return std::unexpected(refused(command, std::string(name) + (value.empty() ? "" : " " + std::string(value))));
}

}  // namespace registry
