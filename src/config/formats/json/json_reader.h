#pragma once
// Strict JSON reading into Boost.JSON values: member order kept, a repeated member name keeps
// its first position and its last value, integers held exactly, every other number converted
// from its own text (so it reads back bit for bit), and syntax errors located by line and column.
// An escape of a lone UTF-16 surrogate ("\ud83d", as JavaScript writes a string cut inside an
// emoji) is allowed, as the JSON grammar allows it: it is held as its three-byte generalised
// UTF-8 form (ED A0..BF xx), which the writer turns back into the same escape.
#include <boost/json/value.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/formats/json/file_syntax.h"

namespace config {

// Deeper documents are refused with a syntax error instead of exhausting the stack.
inline constexpr std::size_t max_json_depth = 400;


struct JsonSyntaxError {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in characters
  std::string reason;
};

// Parses one JSON value that must fill the whole text (white space, and comments where the
// syntax allows them, around it).
std::expected<boost::json::value, JsonSyntaxError> parse_json(std::string_view text,
                                                              boost::json::storage_ptr storage = {},
                                                              FileSyntax syntax = FileSyntax::strict);

// Which members of a document to build: each a path of member names from the top, "*" standing
// for any name (["projects", "*", "mcpServers"]).
using MemberPaths = std::vector<std::vector<std::string>>;

// The same, building only the members at the paths (and the objects that lead to them): the text
// is read and checked whole, with the same errors, but the rest of the document is left out.
std::expected<boost::json::value, JsonSyntaxError> parse_json_members(std::string_view text,
                                                                      const MemberPaths& members,
                                                                      boost::json::storage_ptr storage = {},
                                                                      FileSyntax syntax = FileSyntax::strict);

// The position after the white space and comments (// to the line's end, /* … */) from at.
std::size_t skip_space_and_comments(std::string_view text, std::size_t at);

}  // namespace config
