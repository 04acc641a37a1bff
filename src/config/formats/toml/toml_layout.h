#pragma once
// Where each statement of a valid TOML text is: table headers and key/value pairs with the full
// key path they define and their byte ranges, so that an edit can replace or remove exactly
// the lines of one statement and leave every other byte alone.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace config {

struct TomlStatement {
  enum class Kind { table_header, array_header, key_value };
  Kind kind = Kind::key_value;
  // Headers: the table's path; key/values: the header's path followed by the dotted key.
  std::vector<std::string> path;
  std::size_t table_depth = 0;  // key/values: how many parts of path the header gave
  std::size_t comments_start = 0;  // start of the comment-only lines directly above (else start)
  std::size_t start = 0;           // start of the statement's first line
  std::size_t value_start = 0;     // key/values: where the value begins
  std::size_t value_end = 0;       // key/values: just after the value
  std::size_t end = 0;             // after the line end of the statement's last line
};

struct TomlLayout {
  std::vector<TomlStatement> statements;  // in the order of the text
  std::string line_end = "\n";            // the text's own: "\r\n" when its first line ends so
};

// The statements of a text that a TOML parser has accepted.
TomlLayout scan_toml_layout(std::string_view text);

// The statements that define something under the top-level key, as a TOML text of their own:
// what a parser reads from it is what it reads under that key from the whole text.
std::string toml_statements_under(std::string_view text, std::string_view key);

// Whether path begins with prefix.
bool path_starts_with(const std::vector<std::string>& path, const std::vector<std::string>& prefix);

}  // namespace config
