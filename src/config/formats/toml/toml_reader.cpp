/*
 * Parses TOML with toml++ and copies its tree into Boost.JSON values, recursing through tables and
 * arrays. A syntax error returns before any conversion, with its position and reason. The storage
 * given by the caller is passed down to every nested value, since Boost.JSON copies instead of
 * moving between different storages.
 */
#include "config/formats/toml/toml_reader.h"

#include <sstream>

// Must come before the include: it makes toml::parse return a result to test instead of throwing.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace config {
namespace {

namespace json = boost::json;

json::value to_json(const toml::node& node, const json::storage_ptr& storage);

// Members follow the iteration order of the toml++ table, which goes by key and not by place in
// the text.
json::object table_to_json(const toml::table& table, const json::storage_ptr& storage) {
  json::object object(storage);
  object.reserve(table.size());
  for (const auto& [key, node] : table) object.emplace(key.str(), to_json(node, storage));
  return object;
}

// JSON has no date or time type, so toml++ prints them and the text is kept as a string, such as
// "1979-05-27".
template <typename Value>
std::string toml_text(const Value& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

json::value to_json(const toml::node& node, const json::storage_ptr& storage) {
  switch (node.type()) {
    case toml::node_type::table: return table_to_json(*node.as_table(), storage);
    case toml::node_type::array: {
      json::array array(storage);
      for (const auto& item : *node.as_array()) array.push_back(to_json(item, storage));
      return array;
    }
    case toml::node_type::string: return json::value(std::string_view(node.as_string()->get()), storage);
    case toml::node_type::integer: return json::value(node.as_integer()->get(), storage);
    case toml::node_type::floating_point: return json::value(node.as_floating_point()->get(), storage);
    case toml::node_type::boolean: return json::value(node.as_boolean()->get(), storage);
    case toml::node_type::date: return json::value(toml_text(*node.as_date()), storage);
    case toml::node_type::time: return json::value(toml_text(*node.as_time()), storage);
    case toml::node_type::date_time: return json::value(toml_text(*node.as_date_time()), storage);
    case toml::node_type::none: break;
  }
  return json::value(nullptr, storage);
}

}  // namespace

std::expected<json::object, TomlSyntaxError> parse_toml(std::string_view text, json::storage_ptr storage) {
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    // The description is copied because the parse result that holds it ends with this function.
    return std::unexpected(TomlSyntaxError{error.source().begin.line, error.source().begin.column,
                                           std::string(error.description())});
  }
  return table_to_json(parsed.table(), storage);
}

}  // namespace config
