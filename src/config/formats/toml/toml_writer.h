#pragma once
// Changing a TOML file (Codex's config.toml, which also holds the model, profiles and trust
// settings) without disturbing it: the new text is the old one with only the tables and keys
// that differ replaced, removed or added. Comments, blank lines and every other table stay
// byte for byte.
#include <boost/json/object.hpp>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace config {

// The text of `after`, made from `text` (empty for a new file) and handed to the sink. A table
// member that changed is edited key by key; a removed one goes with the comment lines directly
// above it; an added one goes after the last table of its kind, one header per table with its
// keys on lines of their own. The result is read back and must give `after` exactly.
std::expected<void, std::string> write_toml_text(std::string_view text, const boost::json::object& after,
                                                 const std::function<void(std::string_view)>& sink);

// A value on one line in TOML: strings quoted, arrays in brackets, objects as inline tables.
// Fails for null, which TOML can't hold.
std::expected<std::string, std::string> toml_inline_value(const boost::json::value& value);

// A key as TOML writes it: bare when it can be, else quoted.
std::string toml_key(std::string_view key);

}  // namespace config
