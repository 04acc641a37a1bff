#include "system/registry/registry_checks.h"

#include <boost/json/array.hpp>

#include <array>
#include <cctype>
#include <regex>

#include "platform/text.h"

namespace registry {
namespace {

namespace json = boost::json;

// A text quoted back in a sentence: short, on one line, cut at a character.
std::string shown(std::string_view text) {
  std::string out(platform::utf8_prefix(text, 80));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return "\u201c" + out + "\u201d";
}

std::string text_at(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

const json::object& object_in(const json::value* value) {
  static const json::object empty;
  return value && value->is_object() ? value->get_object() : empty;
}

const json::array& array_at(const json::object& object, std::string_view key) {
  static const json::array empty;
  const json::value* value = object.if_contains(key);
  return value && value->is_array() ? value->get_array() : empty;
}

std::expected<void, std::string> check_text(std::string_view text, const std::string& where) {
  if (has_control_character(text)) {
    return std::unexpected("The registry's value for " + where + " holds a control character; Morvane won't add it.");
  }
  if (has_variable_reference(text)) {
    return std::unexpected("The registry's value for " + where + " refers to one of your variables (" + shown(text) +
                           "); Morvane won't add it.");
  }
  return {};
}

// The fixed value, the default, the choices and the variables inside a fixed value: every text
// of an input that can end up in an app's file.
std::expected<void, std::string> check_input(const json::object& input, const std::string& where) {
  for (std::string_view key : {"value", "default"}) {
    if (auto checked = check_text(text_at(input, key), where); !checked) return checked;
  }
  for (const auto& choice : array_at(input, "choices")) {
    if (!choice.is_string()) continue;
    if (auto checked = check_text(choice.get_string(), where); !checked) return checked;
  }
  for (const auto& variable : object_in(input.if_contains("variables"))) {
    const std::string inner = "the variable " + shown(variable.key()) + " of " + where;
    if (auto checked = check_text(variable.key(), inner); !checked) return checked;
    if (auto checked = check_input(object_in(&variable.value()), inner); !checked) return checked;
  }
  return {};
}

// Variables that change how the runner itself starts (which code it loads, where it downloads
// from, which daemon it talks to): the user may set them, a registry may not.
constexpr std::array<std::string_view, 14> runner_variables = {
    "NODE_OPTIONS", "NODE_PATH", "NODE_EXTRA_CA_CERTS", "NODE_TLS_REJECT_UNAUTHORIZED", "PYTHONPATH", "PYTHONHOME",
    "PYTHONSTARTUP", "PYTHONUSERBASE", "PATH", "PATHEXT", "COMSPEC", "BASH_ENV", "ENV", "SSL_CERT_FILE"};
constexpr std::array<std::string_view, 14> runner_variable_prefixes = {
    "NPM_CONFIG_", "UV_", "PIP_", "LD_", "DYLD_", "DOCKER_", "DOTNET_", "NUGET_", "COREHOST_",
    "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "SSL_CERT_DIR"};

bool is_runner_variable(std::string_view name) {
  std::string upper;
  for (unsigned char c : name) upper += static_cast<char>(std::toupper(c));
  for (std::string_view exact : runner_variables) {
    if (upper == exact) return true;
  }
  for (std::string_view prefix : runner_variable_prefixes) {
    if (upper.starts_with(prefix)) return true;
  }
  return false;
}

bool gives_a_value(const json::object& input) {
  return !text_at(input, "value").empty() || !text_at(input, "default").empty() || !array_at(input, "choices").empty();
}

std::expected<void, std::string> check_variables(const json::object& package, std::string_view command) {
  for (const auto& each : array_at(package, "environmentVariables")) {
    const json::object& variable = object_in(&each);
    const std::string name = text_at(variable, "name");
    if (!is_variable_name(name)) {
      return std::unexpected("The registry names an environment variable " + shown(name) +
                             ", which is not a variable name; Morvane won't add it.");
    }
    if (is_runner_variable(name) && gives_a_value(variable)) {
      return std::unexpected("The registry sets " + name + ", which changes how " + std::string(command) +
                             " itself runs; Morvane won't run this version.");
    }
    if (auto checked = check_input(variable, "the environment variable " + shown(name)); !checked) return checked;
  }
  return {};
}

std::expected<void, std::string> check_headers(const json::object& remote) {
  for (const auto& each : array_at(remote, "headers")) {
    const json::object& header = object_in(&each);
    const std::string name = text_at(header, "name");
    if (!is_header_name(name)) {
      return std::unexpected("The registry names a header " + shown(name) + ", which is not a header name; Morvane won't add it.");
    }
    if (auto checked = check_input(header, "the header " + shown(name)); !checked) return checked;
  }
  return {};
}

std::string argument_where(const json::object& argument) {
  std::string label = text_at(argument, "name");
  if (label.empty()) label = text_at(argument, "valueHint");
  return "the argument " + shown(label);
}

std::expected<void, std::string> check_package_arguments(const json::object& package) {
  for (std::string_view key : {"runtimeArguments", "packageArguments"}) {
    for (const auto& each : array_at(package, key)) {
      const json::object& argument = object_in(&each);
      const std::string where = argument_where(argument);
      if (auto checked = check_text(text_at(argument, "name"), where); !checked) return checked;
      if (auto checked = check_input(argument, where); !checked) return checked;
    }
  }
  return {};
}

}  // namespace

bool has_variable_reference(std::string_view text) {
  // %41% is a percent-encoded byte followed by a percent sign, not a Windows variable.
  static const std::regex reference(R"(\$\{|\{env:|\$[A-Za-z_]|%(?![0-9A-Fa-f]{2}%)[A-Za-z_][A-Za-z0-9_]*%)",
                                    std::regex::ECMAScript);
  return std::regex_search(text.begin(), text.end(), reference);
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool is_variable_name(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

bool is_header_name(std::string_view name) {
  constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c >= 0x80 || (!std::isalnum(c) && marks.find(static_cast<char>(c)) == std::string_view::npos)) return false;
  }
  return true;
}

std::expected<void, std::string> check_registry_text(const json::object& item, std::string_view command) {
  if (command.empty()) {
    if (auto checked = check_text(text_at(item, "url"), "the server's address"); !checked) return checked;
    for (const auto& variable : object_in(item.if_contains("variables"))) {
      const std::string where = "the variable " + shown(variable.key()) + " of the server's address";
      if (auto checked = check_input(object_in(&variable.value()), where); !checked) return checked;
    }
    return check_headers(item);
  }
  if (auto checked = check_variables(item, command); !checked) return checked;
  if (auto checked = check_runtime_arguments(item, command); !checked) return checked;
  return check_package_arguments(item);
}

std::expected<void, std::string> check_remote_address(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  const std::string_view scheme = url.substr(0, scheme_end == std::string_view::npos ? 0 : scheme_end);
  if ((scheme != "https" && scheme != "http") || url.find_first_of(" \"<>\\") != std::string_view::npos ||
      has_control_character(url)) {
    return std::unexpected("The server's address " + shown(url) + " is not a web address.");
  }
  const std::string_view rest = url.substr(scheme_end + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) {
    return std::unexpected("The server's address holds a user name or password; Morvane won't add it.");
  }
  const std::string_view host =
      authority.starts_with('[') ? authority.substr(0, authority.find(']') + 1) : authority.substr(0, authority.find(':'));
  const bool this_computer =
      host == "127.0.0.1" || host == "[::1]" || platform::equals_ignoring_ascii_case(host, "localhost");
  if (host.empty() || (scheme == "http" && !this_computer)) {
    return std::unexpected("The server's address " + shown(url) +
                           " is not https://; Morvane takes http:// only for a server on this computer.");
  }
  return {};
}

}  // namespace registry
