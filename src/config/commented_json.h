#pragma once
// Changing a client's JSON file (comments and trailing commas too, where its client allows them)
// without losing a byte of what stays: the new text is the old one with only the members that differ replaced, removed
// or added. Everything else, comments and white space included, stays byte for byte.
#include <boost/json/object.hpp>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "config/json_reader.h"

namespace config {

// The text of `after`, made from `text`: a member whose value differs from the text's is replaced (an object is edited member by member), a removed member goes with its
// own lines and the comment lines directly above it, a renamed one keeps its place, and an
// added one goes after the last member, indented like its neighbours, with the file's own line
// ends and trailing-comma habit. The new text goes to the sink in pieces; the answer is the
// deepest nesting the new parts reach.
std::expected<std::size_t, std::string> write_source_text(std::string_view text, FileSyntax syntax,
                                                             const boost::json::object& after,
                                                             const std::function<void(std::string_view)>& sink);

}  // namespace config
