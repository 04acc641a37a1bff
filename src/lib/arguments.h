#pragma once
// Decoding of a command's named arguments: each command lists what it takes, and a call
// with a missing or mistyped argument is refused before any work is done.
#include <boost/json/object.hpp>

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace commands {

enum class ArgType {
  string,
  boolean,
  whole_number,
  string_or_null,
  any,
  object,
  array,
  string_array,
  optional_boolean,  // a boolean, or absent
  optional_object,   // an object, or absent
  optional_string,   // a string, or absent
  optional_string_array,  // a list of strings, or absent
  optional_whole_number,  // a whole number, or absent
};

struct ArgSpec {
  std::string_view name;
  ArgType type;
};

// Success, or "Invalid arguments for {command}: …" naming the first argument at fault.
std::expected<void, std::string> check_arguments(std::string_view command, std::span<const ArgSpec> specs,
                                                 const boost::json::object& args);

}  // namespace commands
