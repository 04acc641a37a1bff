#include "lib/arguments.h"

#include <algorithm>

namespace commands {
namespace {

namespace json = boost::json;

bool has_type(const json::value* value, ArgType type) {
  if (value == nullptr) {
    return type == ArgType::string_or_null || type == ArgType::optional_boolean || type == ArgType::optional_object ||
           type == ArgType::optional_string || type == ArgType::optional_whole_number ||
           type == ArgType::optional_string_array;
  }
  switch (type) {
    case ArgType::string: return value->is_string();
    case ArgType::boolean: return value->is_bool();
    case ArgType::whole_number:
    case ArgType::optional_whole_number: return (value->is_int64() && value->get_int64() >= 0) || value->is_uint64();
    case ArgType::string_or_null: return value->is_string() || value->is_null();
    case ArgType::any: return true;
    case ArgType::object: return value->is_object();
    case ArgType::array: return value->is_array();
    case ArgType::string_array:
    case ArgType::optional_string_array:
      return value->is_array() && std::ranges::all_of(value->get_array(), &json::value::is_string);
    case ArgType::optional_boolean: return value->is_bool();
    case ArgType::optional_object: return value->is_object();
    case ArgType::optional_string: return value->is_string();
  }
  return false;
}

std::string_view type_name(ArgType type) {
  switch (type) {
    case ArgType::string: return "a string";
    case ArgType::boolean: return "a boolean";
    case ArgType::whole_number: return "a whole number of at least 0";
    case ArgType::string_or_null: return "a string or null";
    case ArgType::any: return "a JSON value";
    case ArgType::object: return "a JSON object";
    case ArgType::array: return "a list";
    case ArgType::string_array: return "a list of strings";
    case ArgType::optional_boolean: return "a boolean when given";
    case ArgType::optional_object: return "a JSON object when given";
    case ArgType::optional_string: return "a string when given";
    case ArgType::optional_whole_number: return "a whole number of at least 0 when given";
    case ArgType::optional_string_array: return "a list of strings when given";
  }
  return "";
}

}  // namespace

std::expected<void, std::string> check_arguments(std::string_view command, std::span<const ArgSpec> specs,
                                                 const json::object& args) {
  for (const ArgSpec& spec : specs) {
    const json::value* value = args.if_contains(spec.name);
    if (has_type(value, spec.type)) continue;
    std::string problem = value == nullptr ? "missing \"" + std::string(spec.name) + "\""
                                           : "\"" + std::string(spec.name) + "\" must be " +
                                                 std::string(type_name(spec.type));
    return std::unexpected("Invalid arguments for " + std::string(command) + ": " + problem);
  }
  return {};
}

}  // namespace commands
