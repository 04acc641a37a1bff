#pragma once
// YAML's scalars both ways: a plain scalar read as YAML 1.2's core schema has it, and a value
// written so that it reads back as exactly that value.
#include <boost/json/value.hpp>

#include <string>
#include <string_view>

namespace config {

// null for "", "~" and null; true and false; integers and floats; else the text.
boost::json::value plain_yaml_scalar(std::string_view text, const boost::json::storage_ptr& storage = {});

// A scalar (or an array or object, in flow style) on one line: text plain where it reads back as
// the same text, else double-quoted.
std::string yaml_inline_value(const boost::json::value& value);

// A mapping key: plain where it can be, else double-quoted.
std::string yaml_key(std::string_view key);

}  // namespace config
