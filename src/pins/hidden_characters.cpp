#include "pins/hidden_characters.h"

#include <cstdio>

namespace pins {
namespace {

struct Range {
  char32_t first, last;
  Hidden kind;
};

// Zero-width characters and the bidirectional controls that can reorder what a reader sees.
constexpr Range hidden_ranges[] = {
    {0x00, 0x08, Hidden::control},       {0x0B, 0x0C, Hidden::control},      {0x0E, 0x1F, Hidden::control},
    {0x7F, 0x9F, Hidden::control},       {0xAD, 0xAD, Hidden::invisible},    {0x061C, 0x061C, Hidden::invisible},
    {0x180E, 0x180E, Hidden::invisible}, {0x200B, 0x200F, Hidden::invisible}, {0x202A, 0x202E, Hidden::invisible},
    {0x2060, 0x2064, Hidden::invisible}, {0x2066, 0x2069, Hidden::invisible}, {0xFEFF, 0xFEFF, Hidden::invisible},
    {0xE0000, 0xE007F, Hidden::tag},
};

bool is_tag(char32_t code_point) { return code_point >= 0xE0000 && code_point <= 0xE007F; }

}  // namespace

char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[at]);
  length = byte < 0x80 ? 1 : byte >> 5 == 6 ? 2 : byte >> 4 == 14 ? 3 : byte >> 3 == 30 ? 4 : 1;
  if (at + length > text.size()) length = 1;
  if (length == 1) return byte;
  char32_t code_point = byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if (next >> 6 != 2) {
      length = 1;
      return byte;
    }
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return code_point;
}

Hidden hidden_kind(char32_t code_point) {
  for (const Range& range : hidden_ranges) {
    if (code_point >= range.first && code_point <= range.last) return range.kind;
  }
  return Hidden::none;
}

std::size_t find_hidden(std::string_view text, Hidden kind) {
  std::size_t length = 1;
  for (std::size_t at = 0; at < text.size(); at += length) {
    if (hidden_kind(code_point_at(text, at, length)) == kind) return at;
  }
  return std::string_view::npos;
}

std::string made_visible(std::string_view text) {
  std::string shown;
  std::size_t length = 1;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t code_point = code_point_at(text, at, length);
    if (is_tag(code_point)) {
      std::string spelled;
      while (at < text.size() && is_tag(code_point_at(text, at, length))) {
        const char32_t ascii = code_point_at(text, at, length) - 0xE0000;
        if (ascii >= 0x20 && ascii < 0x7F) spelled += static_cast<char>(ascii);
        at += length;
      }
      shown += "[hidden text: " + spelled + "]";
      continue;
    }
    if (hidden_kind(code_point) != Hidden::none) {
      char name[16];
      std::snprintf(name, sizeof name, "[U+%04X]", static_cast<unsigned>(code_point));
      shown += name;
    } else {
      shown.append(text.substr(at, length));
    }
    at += length;
  }
  return shown;
}

}  // namespace pins
