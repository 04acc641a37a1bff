#pragma once
// A setup file: every chosen server of every app, the server sets and where servers came from,
// in one JSON document that another computer can import. Reading one is bounded (its size, how
// deep it nests) and refuses a file written by a newer Morvane, each with a sentence.
#include <boost/json/object.hpp>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace config {

inline constexpr std::string_view setup_format = "morvane-setup";
inline constexpr int setup_version = 1;
// A setup of a few hundred servers is well under a megabyte; anything near these is not one.
inline constexpr std::size_t setup_max_bytes = 8 * 1024 * 1024;
inline constexpr std::size_t setup_max_depth = 32;

// The text parsed and checked: a JSON object whose `format` is a setup's and whose `version`
// this Morvane reads, with a `servers` array.
std::expected<boost::json::object, std::string> read_setup_text(std::string_view text);

// The same for a file, whose size is checked before it is read.
std::expected<boost::json::object, std::string> read_setup_file(const std::filesystem::path& path);

}  // namespace config
