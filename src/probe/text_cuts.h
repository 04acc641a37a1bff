#pragma once
// Cutting long texts handed to the interface at a character boundary, marked with "…".
#include <string>
#include <string_view>

namespace probe {

// The longest message line a server test reads; a longer one fails the test rather than
// holding the whole of an endless line in memory.
inline constexpr std::size_t most_message_bytes = 4 * 1024 * 1024;
inline constexpr std::string_view message_too_large = "The server sent a message too large to read.";

// Keeps only the end of a text that arrives in pieces: at most kept bytes and a few more, so
// that last_bytes still sees it was cut.
inline void append_keeping_end(std::string& text, std::string_view piece, std::size_t kept) {
  const std::size_t room = kept + 4;
  if (piece.size() >= room) {
    text.assign(piece.substr(piece.size() - room));
    return;
  }
  text.append(piece);
  if (text.size() > 2 * room) text.erase(0, text.size() - room);
}

// The text, or "…" and its last bytes, the cut moved forward to the start of a character.
inline std::string last_bytes(std::string_view text, std::size_t kept) {
  if (text.size() <= kept) return std::string(text);
  std::size_t cut = text.size() - kept;
  while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  return "\u2026" + std::string(text.substr(cut));
}

}  // namespace probe
