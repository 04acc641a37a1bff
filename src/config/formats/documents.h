#pragma once
// Reading a client's JSON file into an ordered document, and the key-path reads and writes
// every other part of the store uses.
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/formats/json/file_syntax.h"
#include "config/formats/json/json_object.h"

namespace config {

// How messages name the file being read.
namespace label {
inline constexpr std::string_view config_file = "Config file";
inline constexpr std::string_view backup = "Backup";
inline constexpr std::string_view settings_file = "Settings file";
inline constexpr std::string_view disabled_store = "Disabled-servers store";
}  // namespace label

// The document in the file: empty when the file is missing or blank. Fails with
// "{label} could not be read: …", "{label} is not valid JSON (line …, column …): …" or
// "{label} must contain a JSON object at the top level".
std::expected<boost::json::object, std::string> read_config_document(const std::filesystem::path& path,
                                                                     std::string_view label,
                                                                     FileSyntax syntax = FileSyntax::strict);

// Only the member `key` of a file's document. A TOML file is then read only where it defines
// something under key: Codex's config.toml grows with a table per trusted project, which a
// listing of its servers need not read (a write still reads and checks the whole file).
std::expected<boost::json::object, std::string> read_config_member(const std::filesystem::path& path,
                                                                   std::string_view label, FileSyntax syntax,
                                                                   std::string_view key);

// The same, from text already read (nothing: the file does not exist).
std::expected<boost::json::object, std::string> parse_config_text(std::optional<std::string_view> text,
                                                                  std::string_view label,
                                                                  FileSyntax syntax = FileSyntax::strict);


// A copy of the object at the key path: empty when a step is missing, or the last member is null.
// Fails when the last member is of another type.
std::expected<boost::json::object, std::string> get_servers_at(const boost::json::object& document,
                                                               const KeyPath& path);

// Puts the value at the key path, adding missing intermediate objects at the end.
// Fails, naming the key, when an intermediate member is not an object.
std::expected<void, std::string> set_at_path(boost::json::object& document, const KeyPath& path,
                                             boost::json::value value);

// The keys joined with ".", as messages show a key path.
std::string join_key_path(const KeyPath& path);

}  // namespace config
