#pragma once
// Conversions between file-system paths and the UTF-8 text the rest of the program uses.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path path_from_utf8(std::string_view utf8);

// The path as UTF-8; bytes that are not valid UTF-8 become U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

// The text of a path component as UTF-8, or nothing when it is not valid Unicode.
bool path_is_valid_unicode(const std::filesystem::path& path);

}  // namespace platform
