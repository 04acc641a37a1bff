#pragma once
// Unicode services the rest of the program needs from the platform.
#include <string>
#include <string_view>

namespace platform {

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The bytes decoded as UTF-8, each invalid sequence replaced by U+FFFD.
std::string repaired_utf8(std::string_view bytes);

// Full Unicode lower-casing of UTF-8 text (the input must be valid UTF-8).
std::string lower_case(std::string_view utf8);

}  // namespace platform
