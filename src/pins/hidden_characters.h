#pragma once
// Characters a reader doesn't see but a model does: Unicode tag characters (which spell ASCII
// text invisibly), zero-width characters, bidirectional controls and control characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace pins {

enum class Hidden { none, tag, invisible, control };

// The kind of the code point (tab, line feed and carriage return are not hidden).
Hidden hidden_kind(char32_t code_point);

// The first hidden character of the kind in the UTF-8 text (npos when none).
std::size_t find_hidden(std::string_view text, Hidden kind);

// The text with every hidden character shown: a run of tag characters as "[hidden text: …]" with
// the ASCII it spells, any other as "[U+200B]".
std::string made_visible(std::string_view text);

// Decodes the UTF-8 code point at the position; a malformed byte reads as itself, one byte long.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length);

}  // namespace pins
