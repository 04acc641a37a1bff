#pragma once
// The one JSON format every written file has: two-space indentation, ": " between name and
// value, only the required escapes (non-ASCII and "/" written as themselves; a lone surrogate
// the reader held goes back out as its escape), integers as integers, other numbers in the
// shortest form that reads back exactly (".0" on whole values).
#include <boost/json/value.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace config {

// The pretty form, without a final line feed.
std::string to_pretty_json(const boost::json::value& value);

// The pretty form handed to the sink in pieces of about a megabyte, so a large document is
// never held twice in memory. Answers how deeply containers nest (the outermost counts 1).
std::size_t write_pretty_json(const boost::json::value& value, const std::function<void(std::string_view)>& sink);

// The same escapes and numbers on one line, without spaces.
std::string to_compact_json(const boost::json::value& value);

// The compact form handed to the sink in pieces, so a large answer is never held whole.
void write_compact_json(const boost::json::value& value, const std::function<void(std::string_view)>& sink);

// On one line as a person writes it there: {"a": 1, "b": [1, 2]}.
std::string to_one_line_json(const boost::json::value& value);

}  // namespace config
