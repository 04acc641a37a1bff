#include "probe/tool_headers.h"

#include <set>

#include "platform/text.h"
#include "probe/pkce.h"

namespace probe {
namespace {

namespace json = boost::json;

const json::object* properties_of(const json::object& tool) {
  const json::value* schema = tool.if_contains("inputSchema");
  if (!schema || !schema->is_object()) return nullptr;
  const json::value* properties = schema->get_object().if_contains("properties");
  return properties && properties->is_object() ? &properties->get_object() : nullptr;
}

const json::value* header_annotation(const json::value& property) {
  return property.is_object() ? property.get_object().if_contains("x-mcp-header") : nullptr;
}

// A header name's own part: visible ASCII without the colon that would end it.
bool is_header_token(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) { return c > 0x20 && c < 0x7F && c != ':'; });
}

bool is_header_type(const json::value& property) {
  const json::value* type = property.get_object().if_contains("type");
  if (!type || !type->is_string()) return false;
  const std::string_view name = type->get_string();
  return name == "string" || name == "integer" || name == "boolean";
}

std::optional<std::string> header_value(const json::value& value) {
  if (value.is_string()) return mcp_header_value(value.get_string());
  if (value.is_bool()) return std::string(value.get_bool() ? "true" : "false");
  if (value.is_int64()) return std::to_string(value.get_int64());
  if (value.is_uint64()) return std::to_string(value.get_uint64());
  if (value.is_double()) {
    const double number = value.get_double();
    if (number == static_cast<double>(static_cast<std::int64_t>(number))) {
      return std::to_string(static_cast<std::int64_t>(number));
    }
  }
  return std::nullopt;
}

}  // namespace

std::string mcp_header_value(std::string_view text) {
  const bool plain = std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F; }) &&
                     !text.starts_with(' ') && !text.ends_with(' ');
  return plain ? std::string(text) : "=?base64?" + base64(text) + "?=";
}

std::optional<std::string> tool_header_fault(const json::object& tool) {
  const json::object* properties = properties_of(tool);
  if (!properties) return std::nullopt;
  std::set<std::string> seen;
  for (const auto& property : *properties) {
    const json::value* annotation = header_annotation(property.value());
    if (!annotation) continue;
    const std::string argument(property.key());
    if (!annotation->is_string() || !is_header_token(annotation->get_string())) {
      return "the header name given for \"" + argument + "\" is empty or not a plain header name";
    }
    if (!is_header_type(property.value())) {
      return "\"" + argument + "\" is sent as a header but is not a string, a whole number or true/false";
    }
    if (!seen.insert(platform::lower_case(annotation->get_string())).second) {
      return "two arguments are sent as the header \"" + std::string(annotation->get_string()) + "\"";
    }
  }
  return std::nullopt;
}

platform::HttpHeaders tool_param_headers(const json::object& tool, const json::object& arguments) {
  platform::HttpHeaders headers;
  const json::object* properties = properties_of(tool);
  if (!properties) return headers;
  for (const auto& property : *properties) {
    const json::value* annotation = header_annotation(property.value());
    const json::value* argument = arguments.if_contains(property.key());
    if (!annotation || !annotation->is_string() || !argument) continue;
    if (auto value = header_value(*argument)) {
      headers.emplace_back("Mcp-Param-" + std::string(annotation->get_string()), std::move(*value));
    }
  }
  return headers;
}

}  // namespace probe
