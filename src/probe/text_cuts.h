#pragma once
// Cutting long texts handed to the interface at a character boundary, marked with "…".
#include <string>
#include <string_view>

namespace probe {

// The text, or "…" and its last bytes, the cut moved forward to the start of a character.
inline std::string last_bytes(std::string_view text, std::size_t kept) {
  if (text.size() <= kept) return std::string(text);
  std::size_t cut = text.size() - kept;
  while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  return "\u2026" + std::string(text.substr(cut));
}

}  // namespace probe
