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
#include "config/formats/json/json_reader.h"

namespace config {

// How messages name the file being read.
namespace label {
inline constexpr std::string_view config_file = "Config file";
inline constexpr std::string_view backup = "Backup";
inline constexpr std::string_view settings_file = "Settings file";
inline constexpr std::string_view disabled_store = "Disabled-servers store";
}  // namespace label

// How a failure begins when another program changed a file while a command used it: the
// command is worth running again.
inline constexpr std::string_view changed_meanwhile_prefix = "Another program kept changing ";

// The failure of a read during which another program cut the file short.
std::string changed_while_read(std::string_view label);

// The document in the file: empty when the file is missing or blank. Fails with
// "{label} could not be read: …", "{label} is not valid JSON (line …, column …): …" or
// "{label} must contain a JSON object at the top level".
std::expected<boost::json::object, std::string> read_config_document(const std::filesystem::path& path,
                                                                     std::string_view label,
                                                                     FileSyntax syntax = FileSyntax::strict);

// Only the members of a file's document at the paths ("*" standing for any name), with the objects
// that lead to them; the rest of the document is left out, though the whole file is read and
// checked as read_config_document does: Claude Code's ~/.claude.json holds every project's history
// around a few servers. A TOML file is read only where it defines something under the paths' first
// name: Codex's config.toml grows with a table per trusted project (a write still reads and checks
// the whole file).
std::expected<boost::json::object, std::string> read_config_members(const std::filesystem::path& path,
                                                                    std::string_view label, FileSyntax syntax,
                                                                    const MemberPaths& members);

// The document in the text holding only the members at the paths (see parse_json_members); a TOML
// text is read whole.
std::expected<boost::json::object, std::string> parse_config_members(std::optional<std::string_view> text,
                                                                     std::string_view label, FileSyntax syntax,
                                                                     const MemberPaths& members);

// The document in text already read (nothing: the file does not exist), as read_config_document reads it.
std::expected<boost::json::object, std::string> parse_config_text(std::optional<std::string_view> text,
                                                                  std::string_view label,
                                                                  FileSyntax syntax = FileSyntax::strict);

// The object at the key path: an empty one when a step is missing, or the last member is null.
// Fails when the last member is of another type.
std::expected<const boost::json::object*, std::string> servers_at(const boost::json::object& document,
                                                                  const KeyPath& path);

// A copy of the same.
std::expected<boost::json::object, std::string> get_servers_at(const boost::json::object& document,
                                                               const KeyPath& path);

// Puts the value at the key path, adding missing intermediate objects at the end.
// Fails, naming the key, when an intermediate member is not an object.
std::expected<void, std::string> set_at_path(boost::json::object& document, const KeyPath& path,
                                             boost::json::value value);

// The keys joined with ".", as messages show a key path.
std::string join_key_path(const KeyPath& path);

}  // namespace config
