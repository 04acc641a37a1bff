#pragma once
// Reading TOML (Codex's config.toml) into the same ordered documents the JSON files give, so
// that every command works on one kind of document whatever the file's syntax.
#include <boost/json/object.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace config {

struct TomlSyntaxError {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based
  std::string reason;
};

// The document of a whole TOML text: tables become objects, arrays arrays, dates and times
// their TOML text.
std::expected<boost::json::object, TomlSyntaxError> parse_toml(std::string_view text,
                                                               boost::json::storage_ptr storage = {});

}  // namespace config
