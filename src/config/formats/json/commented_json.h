#pragma once
// Changing a client's JSON file (comments and trailing commas too, where its client allows them)
// without losing a byte of what stays: the new text is the old one with only the members that differ replaced, removed
// or added. Everything else, comments and white space included, stays byte for byte.
#include <boost/json/object.hpp>

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/formats/json/file_syntax.h"
#include "config/formats/json/json_object.h"
#include "config/formats/json/json_reader.h"

namespace config {

// Where a member stood in its file and how it was written there, so that it can be put back
// the same way after it was taken out.
struct MemberPlace {
  KeyPath object;  // the object that holds it
  std::string key;
  std::string text;  // from the comment lines above it to the end of its value, indentation included
  std::string tail;  // the comments after it (and its comma) on its last line
  std::optional<std::string> after;  // the member before it; nothing when it came first
};

// The place of the member `key` of the object at `object` in the text; nothing when it isn't there.
std::optional<MemberPlace> find_member_place(std::string_view text, const KeyPath& object, std::string_view key);

// The text of `after`, made from `text`: a member whose value differs from the text's is replaced (an object is edited member by member), a removed member goes with its
// own lines and the comment lines directly above it, a renamed one keeps its place, and an
// added one goes after the last member, indented like its neighbours, with the file's own line
// ends and trailing-comma habit. A member added back that `place` describes goes back after the
// member it followed, if that one is still there, as it was written (when its value is the same).
// A document read with only the members at `held` (see parse_json_members) changes only those:
// the members it leaves out stay as the text has them.
// The new text goes to the sink in pieces as it is made, the text's own parts as views into it;
// the answer is the deepest nesting the new parts reach, or a failure, after which what the sink
// got must be thrown away.
std::expected<std::size_t, std::string> write_source_text(std::string_view text, FileSyntax syntax,
                                                             const boost::json::object& after,
                                                             const std::function<void(std::string_view)>& sink,
                                                             const MemberPlace* place = nullptr,
                                                             const MemberPaths* held = nullptr);

}  // namespace config
