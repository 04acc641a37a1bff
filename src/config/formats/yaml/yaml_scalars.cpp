#include "config/formats/yaml/yaml_scalars.h"

#include <boost/json/serialize.hpp>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

namespace config {
namespace {

namespace json = boost::json;

bool one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [-+]?[0-9]+
bool is_decimal_integer(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_float(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    std::size_t exponent = 0;
    while (at < text.size() && is_digit(text[at])) ++at, ++exponent;
    if (exponent == 0) return false;
  }
  return at == text.size();
}

// Characters that keep a plain scalar plain wherever it stands, in block or flow context.
bool is_plain_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/' || c == '@' ||
         c == '+' || c == '=';
}

bool can_be_plain(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text) {
    if (!is_plain_character(c)) return false;
  }
  // Words other YAML readers (1.1) take for booleans or null stay quoted too.
  static constexpr std::array<std::string_view, 20> special{"true", "false", "null", "yes", "no", "on", "off",
                                                            "y", "n", "True", "False", "Null", "NULL", "TRUE",
                                                            "FALSE", "Yes", "No", "On", "Off", "YES"};
  for (std::string_view word : special) {
    if (text == word) return false;
  }
  return !one_of(text, {"NO", "ON", "OFF", "Y", "N"}) && !is_float(text);
}

std::string quoted(std::string_view text) { return json::serialize(json::value(json::string(text))); }

}  // namespace

json::value plain_yaml_scalar(std::string_view text, const json::storage_ptr& storage) {
  if (one_of(text, {"", "~", "null", "Null", "NULL"})) return json::value(nullptr, storage);
  if (one_of(text, {"true", "True", "TRUE"})) return json::value(true, storage);
  if (one_of(text, {"false", "False", "FALSE"})) return json::value(false, storage);
  if (is_decimal_integer(text)) {
    std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc() && end == digits.data() + digits.size()) return json::value(number, storage);
  }
  if (is_float(text)) {
    std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    double number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc() && end == digits.data() + digits.size()) return json::value(number, storage);
  }
  if (one_of(text, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"})) {
    return json::value(std::numeric_limits<double>::infinity(), storage);
  }
  if (one_of(text, {"-.inf", "-.Inf", "-.INF"})) return json::value(-std::numeric_limits<double>::infinity(), storage);
  return json::value(json::string(text, storage));
}

std::string yaml_inline_value(const json::value& value) {
  if (value.is_string()) {
    const std::string_view text = value.get_string();
    return can_be_plain(text) ? std::string(text) : quoted(text);
  }
  // Flow collections with a space after each separator, which YAML 1.1 readers need too.
  if (value.is_array()) {
    std::string text = "[";
    for (const auto& item : value.get_array()) {
      if (text.size() > 1) text += ", ";
      text += yaml_inline_value(item);
    }
    return text + "]";
  }
  if (value.is_object()) {
    std::string text = "{";
    for (const auto& member : value.get_object()) {
      if (text.size() > 1) text += ", ";
      (text += yaml_key(member.key())) += ": ";
      text += yaml_inline_value(member.value());
    }
    return text + "}";
  }
  // Numbers, booleans and null: JSON's own text is YAML's.
  return json::serialize(value);
}

std::string yaml_key(std::string_view key) { return can_be_plain(key) ? std::string(key) : quoted(key); }

}  // namespace config
