#pragma once
// Unicode services the rest of the program needs from the platform.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace platform {

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The bytes decoded as UTF-8, each invalid sequence replaced by U+FFFD.
std::string repaired_utf8(std::string_view bytes);

// Full Unicode lower-casing of UTF-8 text (the input must be valid UTF-8).
std::string lower_case(std::string_view utf8);

// At most longest bytes of UTF-8 text, the cut moved back to the start of a character so the
// result stays well-formed.
inline std::string_view utf8_prefix(std::string_view utf8, std::size_t longest) {
  if (utf8.size() <= longest) return utf8;
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return utf8.substr(0, cut);
}

// Whether the texts are equal with ASCII letters compared without case (header names, schemes).
inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace platform
