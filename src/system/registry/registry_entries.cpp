#include "system/registry/registry_entries.h"

#include <array>
#include <cctype>
#include <optional>
#include <regex>
#include <vector>

#include "platform/text.h"
#include "system/registry/registry_checks.h"

namespace registry {
namespace {

namespace json = boost::json;

// How each kind of package is run: the command, what comes before the runtime arguments, how
// the identifier and version are written, what follows the identifier, and whether the
// package's own arguments come after a "--".
struct PackageKind {
  std::string_view kind;
  std::string_view label;
  std::string_view command;
  std::array<std::string_view, 3> leading;
  std::string_view version_joint;  // between identifier and version
  std::string_view after_identifier;
  bool separator_before_package_arguments;
  const char* identifier_rule;
};

constexpr PackageKind package_kinds[] = {
    {"npm", "npm", "npx", {"-y"}, "@", "", false, R"(^(@[a-z0-9][a-z0-9._~-]*/)?[a-z0-9][a-z0-9._~-]*$)"},
    {"pypi", "PyPI", "uvx", {}, "==", "", false, R"(^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?$)"},
    {"oci", "Docker image", "docker", {"run", "-i", "--rm"}, ":", "", false,
     R"(^[a-z0-9]+([._-][a-z0-9]+)*(:[0-9]+)?(/[a-z0-9]+([._-]+[a-z0-9]+)*)*(:[A-Za-z0-9_][A-Za-z0-9_.-]{0,127})?(@sha256:[a-f0-9]{64})?$)"},
    {"nuget", "NuGet", "dnx", {}, "@", "--yes", true, R"(^[A-Za-z0-9_][A-Za-z0-9_.-]*$)"},
};

constexpr const char* version_rule = R"(^[A-Za-z0-9][A-Za-z0-9._+-]*$)";
constexpr std::size_t longest_identifier = 255;

const PackageKind* kind_of(std::string_view kind) {
  for (const auto& row : package_kinds) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

std::string text_of(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

bool flag_of(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  return value && value->is_bool() && value->get_bool();
}

const json::array& array_of(const json::object& object, std::string_view key) {
  static const json::array empty;
  const json::value* value = object.if_contains(key);
  return value && value->is_array() ? value->get_array() : empty;
}

const json::object& object_of(const json::value& value) {
  static const json::object empty;
  return value.is_object() ? value.get_object() : empty;
}

// The chosen package or remote: "package:N" or "remote:N".
struct Choice {
  bool remote = false;
  const json::object* item = nullptr;
};

std::expected<Choice, std::string> find_choice(const json::object& server, std::string_view choice) {
  const bool remote = choice.starts_with("remote:");
  if (!remote && !choice.starts_with("package:")) return std::unexpected("Pick one of the server's packages or remotes.");
  const std::string_view number = choice.substr(choice.find(':') + 1);
  std::size_t index = 0;
  for (char c : number) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || index > 1000) return std::unexpected("Pick one of the server's packages or remotes.");
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  const json::array& items = array_of(server, remote ? "remotes" : "packages");
  if (number.empty() || index >= items.size() || !items[index].is_object()) {
    return std::unexpected("This version of the server has no such package or remote.");
  }
  return Choice{remote, &items[index].get_object()};
}

// ---- The settings a choice asks for.

// A name fit for an environment variable: "X-Api-Key" → "X_API_KEY".
std::string variable_name(std::string_view text) {
  std::string name;
  for (unsigned char c : text) name += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name.insert(0, "_");
  return name;
}

json::object field_of(std::string id, std::string label, const json::object& input, bool repeated) {
  json::array choices;
  for (const auto& choice : array_of(input, "choices")) {
    if (choice.is_string()) choices.push_back(choice);
  }
  return {{"id", std::move(id)},
          {"label", std::move(label)},
          {"description", text_of(input, "description")},
          {"required", flag_of(input, "isRequired")},
          {"secret", flag_of(input, "isSecret")},
          {"default", text_of(input, "default")},
          {"choices", std::move(choices)},
          {"format", input.contains("format") ? text_of(input, "format") : "string"},
          {"repeated", repeated},
          {"placeholder", text_of(input, "placeholder")},
          {"variable", variable_name(label)}};
}

// An argument (or variable) whose value is fixed asks only for the variables inside it.
void add_fields(json::array& fields, const std::string& id, const std::string& label, const json::object& input,
                bool repeated) {
  if (input.contains("value")) {
    const json::value* variables = input.if_contains("variables");
    if (!variables || !variables->is_object()) return;
    for (const auto& variable : variables->get_object()) {
      fields.push_back(field_of(id + "." + std::string(variable.key()), std::string(variable.key()),
                                object_of(variable.value()), false));
    }
    return;
  }
  fields.push_back(field_of(id, label, input, repeated));
}

// A named argument with nothing to fill in is a flag of its own ("--stdio").
bool is_plain_flag(const json::object& argument) {
  if (text_of(argument, "type") != "named") return false;
  for (std::string_view key : {"value", "default", "valueHint", "description", "choices", "format", "isRequired"}) {
    if (argument.contains(key)) return false;
  }
  return true;
}

std::string argument_label(const json::object& argument) {
  std::string label = text_of(argument, "name");
  if (label.empty()) label = text_of(argument, "valueHint");
  return label.empty() ? "Argument" : label;
}

void add_argument_fields(json::array& fields, const json::object& item, std::string_view key, std::string_view prefix) {
  const json::array& arguments = array_of(item, key);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const json::object& argument = object_of(arguments[i]);
    if (is_plain_flag(argument)) continue;
    add_fields(fields, std::string(prefix) + "." + std::to_string(i), argument_label(argument), argument,
               flag_of(argument, "isRepeated"));
  }
}

void add_named_fields(json::array& fields, const json::array& inputs, std::string_view prefix) {
  for (const auto& value : inputs) {
    const json::object& input = object_of(value);
    const std::string name = text_of(input, "name");
    if (!name.empty()) add_fields(fields, std::string(prefix) + "." + name, name, input, false);
  }
}

json::array fields_of(const Choice& choice) {
  json::array fields;
  const json::object& item = *choice.item;
  if (choice.remote) {
    const json::value* variables = item.if_contains("variables");
    if (variables && variables->is_object()) {
      for (const auto& variable : variables->get_object()) {
        fields.push_back(field_of("url." + std::string(variable.key()), std::string(variable.key()),
                                  object_of(variable.value()), false));
      }
    }
    add_named_fields(fields, array_of(item, "headers"), "header");
    return fields;
  }
  add_argument_fields(fields, item, "runtimeArguments", "runtime");
  add_argument_fields(fields, item, "packageArguments", "package");
  add_named_fields(fields, array_of(item, "environmentVariables"), "env");
  return fields;
}

// What the registry fixes, as the setup form shows it before anything runs: each argument with
// its fixed value ("{var}" where the user fills in), each flag, each variable and header whose
// value is fixed.
json::array fixed_of(const Choice& choice) {
  json::array fixed;
  const json::object& item = *choice.item;
  for (std::string_view key : {"runtimeArguments", "packageArguments"}) {
    for (const auto& each : array_of(item, key)) {
      const json::object& argument = object_of(each);
      const std::string name = text_of(argument, "type") == "named" ? text_of(argument, "name") : "";
      if (is_plain_flag(argument)) fixed.emplace_back(name);
      if (!argument.contains("value")) continue;
      fixed.emplace_back(name.empty() ? text_of(argument, "value") : name + " " + text_of(argument, "value"));
    }
  }
  for (const auto& each : array_of(item, "environmentVariables")) {
    const json::object& variable = object_of(each);
    if (variable.contains("value")) fixed.emplace_back(text_of(variable, "name") + "=" + text_of(variable, "value"));
  }
  for (const auto& each : array_of(item, "headers")) {
    const json::object& header = object_of(each);
    if (header.contains("value")) fixed.emplace_back(text_of(header, "name") + ": " + text_of(header, "value"));
  }
  return fixed;
}

std::string transport_of(const json::object& item) {
  if (const json::value* transport = item.if_contains("transport"); transport && transport->is_object()) {
    return text_of(transport->get_object(), "type");
  }
  return text_of(item, "type");
}

std::expected<std::string, std::string> reference_of(const json::object& package);

std::optional<std::string> unsupported(const json::object& package) {
  const std::string kind = text_of(package, "registryType");
  if (kind == "mcpb") return "MCP bundles (.mcpb) can't be added yet: pick another package or a remote.";
  if (!kind_of(kind)) return "Morvane can't run " + (kind.empty() ? std::string("these") : kind) + " packages yet.";
  const std::string transport = transport_of(package);
  if (!transport.empty() && transport != "stdio") {
    return "This package runs as a local web server (" + transport +
           "), which Morvane can't start for an app yet: pick a package that talks over stdio, or a remote.";
  }
  if (auto reference = reference_of(package); !reference) return reference.error();
  if (auto checked = check_registry_text(package, kind_of(kind)->command); !checked) return checked.error();
  return std::nullopt;
}

std::optional<std::string> unsupported_remote(const json::object& remote) {
  const std::string transport = text_of(remote, "type");
  if (transport != "streamable-http" && transport != "sse") {
    return "Morvane can't reach a remote of type \u201c" + std::string(platform::utf8_prefix(transport, 40)) + "\u201d.";
  }
  if (auto checked = check_registry_text(remote, ""); !checked) return checked.error();
  // An address without variables is known now; one with them once the user fills them in.
  const std::string url = text_of(remote, "url");
  if (url.find('{') == std::string::npos) {
    if (auto checked = check_remote_address(url); !checked) return checked.error();
  }
  return std::nullopt;
}

// ---- The entry.

class EntryBuilder {
 public:
  EntryBuilder(const json::object& values, const std::vector<std::string>& from_variables)
      : values_(values), from_variables_(from_variables) {}

  // The value of an input: its fixed value with its variables filled in, else what the user
  // gave, else its default; nothing when optional and left empty.
  std::expected<std::optional<std::string>, std::string> value_of(const json::object& input, const std::string& id,
                                                                  const std::string& label);
  std::expected<std::vector<std::string>, std::string> values_of(const json::object& input, const std::string& id,
                                                                 const std::string& label);

 private:
  std::string given(const std::string& id) const;
  std::expected<std::string, std::string> filled(const json::object& input, const std::string& id);
  bool read_from_variable(const std::string& id) const;
  const json::object& values_;
  const std::vector<std::string>& from_variables_;
};

std::string EntryBuilder::given(const std::string& id) const {
  const json::value* value = values_.if_contains(id);
  if (value && value->is_string()) return std::string(value->get_string());
  if (value && value->is_array() && !value->get_array().empty() && value->get_array()[0].is_string()) {
    return std::string(value->get_array()[0].get_string());
  }
  return "";
}

bool EntryBuilder::read_from_variable(const std::string& id) const {
  return std::ranges::find(from_variables_, id) != from_variables_.end();
}

// `{var}` in a fixed value, from the user's values or the variable's default; a brace the
// variables don't name stays as written.
std::expected<std::string, std::string> EntryBuilder::filled(const json::object& input, const std::string& id) {
  std::string text = text_of(input, "value");
  const json::value* variables = input.if_contains("variables");
  if (!variables || !variables->is_object()) return text;
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', at)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) break;
    const std::string name = text.substr(open + 1, close - open - 1);
    const json::value* variable = variables->get_object().if_contains(name);
    out += text.substr(at, open - at);
    at = close + 1;
    if (!variable) {
      out += text.substr(open, close - open + 1);
      continue;
    }
    const json::object& definition = object_of(*variable);
    std::string value = given(id + "." + name);
    if (value.empty() && read_from_variable(id + "." + name)) value = "${" + variable_name(name) + "}";
    if (value.empty()) value = text_of(definition, "default");
    if (value.empty() && flag_of(definition, "isRequired")) return std::unexpected("Fill in \u201c" + name + "\u201d.");
    out += value;
  }
  return out + text.substr(at);
}

std::expected<std::optional<std::string>, std::string> EntryBuilder::value_of(const json::object& input,
                                                                              const std::string& id,
                                                                              const std::string& label) {
  if (input.contains("value")) {
    auto value = filled(input, id);
    if (!value) return std::unexpected(value.error());
    return std::optional<std::string>(std::move(*value));
  }
  std::string value = given(id);
  if (value.empty() && read_from_variable(id)) return "${" + variable_name(label) + "}";
  if (value.empty()) value = text_of(input, "default");
  if (value.empty() && flag_of(input, "isRequired")) return std::unexpected("Fill in \u201c" + label + "\u201d.");
  if (value.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(value));
}

std::expected<std::vector<std::string>, std::string> EntryBuilder::values_of(const json::object& input,
                                                                             const std::string& id,
                                                                             const std::string& label) {
  const json::value* given_values = values_.if_contains(id);
  if (!input.contains("value") && flag_of(input, "isRepeated") && given_values && given_values->is_array()) {
    std::vector<std::string> all;
    for (const auto& item : given_values->get_array()) {
      if (item.is_string() && !item.get_string().empty()) all.emplace_back(item.get_string());
    }
    if (!all.empty()) return all;
  }
  auto one = value_of(input, id, label);
  if (!one) return std::unexpected(one.error());
  if (!*one) return std::vector<std::string>();
  return std::vector<std::string>{std::move(**one)};
}

// The package's arguments, or (with the runner's command) its runtime arguments, each checked
// as written against what the runner takes from a registry.
std::expected<void, std::string> add_arguments(EntryBuilder& builder, json::array& args, const json::object& item,
                                               std::string_view key, std::string_view prefix, std::string_view runner = "") {
  const json::array& arguments = array_of(item, key);
  auto checked = [&](const std::string& name, const std::string& value) -> std::expected<void, std::string> {
    return runner.empty() ? std::expected<void, std::string>() : check_runtime_argument(runner, name, value, item);
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const json::object& argument = object_of(arguments[i]);
    const std::string name = text_of(argument, "name");
    const bool named = text_of(argument, "type") == "named";
    if (is_plain_flag(argument)) {
      if (auto fine = checked(name, ""); !fine) return fine;
      args.emplace_back(name);
      continue;
    }
    auto values = builder.values_of(argument, std::string(prefix) + "." + std::to_string(i), argument_label(argument));
    if (!values) return std::unexpected(values.error());
    for (auto& value : *values) {
      if (named && text_of(argument, "format") == "boolean") {
        if (value != "true") continue;
        if (auto fine = checked(name, ""); !fine) return fine;
        args.emplace_back(name);
        continue;
      }
      if (auto fine = checked(name, value); !fine) return fine;
      if (named) args.emplace_back(name);
      args.emplace_back(std::move(value));
    }
  }
  return {};
}

std::expected<json::object, std::string> named_values(EntryBuilder& builder, const json::array& inputs,
                                                      std::string_view prefix) {
  json::object out;
  for (const auto& value : inputs) {
    const json::object& input = object_of(value);
    const std::string name = text_of(input, "name");
    if (name.empty()) continue;
    auto filled = builder.value_of(input, std::string(prefix) + "." + name, name);
    if (!filled) return std::unexpected(filled.error());
    if (*filled) out[name] = std::move(**filled);
  }
  return out;
}

bool matches(std::string_view text, const char* rule) {
  return !text.empty() && text.size() <= longest_identifier &&
         std::regex_match(text.begin(), text.end(), std::regex(rule, std::regex::ECMAScript));
}

// The last path part of an image names its tag (or digest) when it has one.
bool has_tag(std::string_view image) {
  const std::string_view last = image.substr(image.rfind('/') == std::string_view::npos ? 0 : image.rfind('/'));
  return last.find(':') != std::string_view::npos || image.find('@') != std::string_view::npos;
}

std::expected<std::string, std::string> reference_of(const json::object& package) {
  const PackageKind& kind = *kind_of(text_of(package, "registryType"));
  const std::string identifier = text_of(package, "identifier");
  const std::string version = text_of(package, "version");
  if (!matches(identifier, kind.identifier_rule)) {
    return std::unexpected("The registry gives \u201c" + std::string(platform::utf8_prefix(identifier, 80)) + "\u201d as the " +
                           std::string(kind.label) + " package's name, which breaks " + std::string(kind.label) +
                           "'s naming rules; Morvane won't run it.");
  }
  if (kind.kind == "oci" && has_tag(identifier)) return identifier;
  if (version.empty() || version == "latest") return identifier;
  if (!matches(version, version_rule)) {
    return std::unexpected("The registry gives \u201c" + std::string(platform::utf8_prefix(version, 80)) + "\u201d as the version of " + identifier +
                           ", which is not one exact version; Morvane won't run it.");
  }
  return identifier + std::string(kind.version_joint) + version;
}

std::expected<json::value, std::string> package_entry(const json::object& package, EntryBuilder& builder) {
  if (auto reason = unsupported(package)) return std::unexpected(*reason);
  const PackageKind& kind = *kind_of(text_of(package, "registryType"));
  const std::string reference = *reference_of(package);
  auto env = named_values(builder, array_of(package, "environmentVariables"), "env");
  if (!env) return std::unexpected(env.error());
  json::array args;
  for (std::string_view leading : kind.leading) {
    if (!leading.empty()) args.emplace_back(leading);
  }
  if (auto added = add_arguments(builder, args, package, "runtimeArguments", "runtime", kind.command); !added) {
    return std::unexpected(added.error());
  }
  // A container sees only the variables handed to it by name.
  if (kind.kind == "oci") {
    for (const auto& variable : *env) {
      args.emplace_back("-e");
      args.emplace_back(variable.key());
    }
  }
  args.emplace_back(reference);
  if (!kind.after_identifier.empty()) args.emplace_back(kind.after_identifier);
  json::array package_args;
  if (auto added = add_arguments(builder, package_args, package, "packageArguments", "package"); !added) {
    return std::unexpected(added.error());
  }
  if (kind.separator_before_package_arguments && !package_args.empty()) args.emplace_back("--");
  for (auto& argument : package_args) args.push_back(std::move(argument));
  json::object entry{{"command", kind.command}, {"args", std::move(args)}};
  if (!env->empty()) entry["env"] = std::move(*env);
  return entry;
}

std::expected<json::value, std::string> remote_entry(const json::object& remote, EntryBuilder& builder) {
  if (auto reason = unsupported_remote(remote)) return std::unexpected(*reason);
  json::object address{{"value", text_of(remote, "url")}};
  if (const json::value* variables = remote.if_contains("variables")) address["variables"] = *variables;
  auto url = builder.value_of(address, "url", "address");
  if (!url) return std::unexpected(url.error());
  const std::string& text = url->value_or("");
  if (auto checked = check_remote_address(text); !checked) return std::unexpected(checked.error());
  auto headers = named_values(builder, array_of(remote, "headers"), "header");
  if (!headers) return std::unexpected(headers.error());
  json::object entry{{"type", text_of(remote, "type") == "sse" ? "sse" : "http"}, {"url", text}};
  if (!headers->empty()) entry["headers"] = std::move(*headers);
  return entry;
}

// What the user typed goes into the apps' files as it is, so it may hold no line break or other
// control character that would end a header or an environment line early.
std::expected<void, std::string> check_given_values(const json::object& values) {
  for (const auto& [id, value] : values) {
    const json::array single{value};
    for (const auto& each : value.is_array() ? value.get_array() : single) {
      if (each.is_string() && has_control_character(each.get_string())) {
        return std::unexpected("The value of \u201c" + std::string(platform::utf8_prefix(id, 80)) +
                               "\u201d holds a line break or another control character; Morvane won't write it.");
      }
    }
  }
  return {};
}

}  // namespace

json::array registry_choices(const json::object& server) {
  json::array choices;
  const json::array& packages = array_of(server, "packages");
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const json::object& package = object_of(packages[i]);
    const std::string kind = text_of(package, "registryType");
    const PackageKind* row = kind_of(kind);
    json::object choice{{"id", "package:" + std::to_string(i)},
                        {"kind", kind},
                        {"label", (row ? std::string(row->label) : kind) + " \u00b7 " + text_of(package, "identifier")},
                        {"identifier", text_of(package, "identifier")},
                        {"version", text_of(package, "version")},
                        {"fields", fields_of(Choice{false, &package})},
                        {"fixed", fixed_of(Choice{false, &package})}};
    if (auto reason = unsupported(package)) choice["unsupported"] = *reason;
    choices.push_back(std::move(choice));
  }
  const json::array& remotes = array_of(server, "remotes");
  for (std::size_t i = 0; i < remotes.size(); ++i) {
    const json::object& remote = object_of(remotes[i]);
    const std::string transport = text_of(remote, "type");
    choices.push_back(json::object{{"id", "remote:" + std::to_string(i)},
                                   {"kind", transport},
                                   {"label", std::string(transport == "sse" ? "Remote (SSE)" : "Remote") + " \u00b7 " +
                                                 text_of(remote, "url")},
                                   {"identifier", text_of(remote, "url")},
                                   {"version", ""},
                                   {"fields", fields_of(Choice{true, &remote})},
                                   {"fixed", fixed_of(Choice{true, &remote})}});
    if (auto reason = unsupported_remote(remote)) choices.back().get_object()["unsupported"] = *reason;
  }
  return choices;
}

std::expected<json::value, std::string> registry_entry(const json::object& server, std::string_view choice,
                                                       const json::object& values,
                                                       const std::vector<std::string>& from_variables) {
  auto found = find_choice(server, choice);
  if (!found) return std::unexpected(found.error());
  if (auto checked = check_given_values(values); !checked) return std::unexpected(checked.error());
  EntryBuilder builder(values, from_variables);
  return found->remote ? remote_entry(*found->item, builder) : package_entry(*found->item, builder);
}

std::expected<std::string, std::string> package_reference(const json::object& server, std::string_view choice) {
  auto found = find_choice(server, choice);
  if (!found) return std::unexpected(found.error());
  if (found->remote) return std::unexpected("A remote has no package version.");
  if (auto reason = unsupported(*found->item)) return std::unexpected(*reason);
  return reference_of(*found->item);
}

std::string default_server_name(std::string_view registry_name) {
  const std::size_t slash = registry_name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? registry_name : registry_name.substr(slash + 1);
  return std::string(last.empty() ? registry_name : last);
}

}  // namespace registry
