#include "platform/text.h"

#include <glib.h>

#include <memory>

namespace platform {
namespace {

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

// GLib treats a NUL byte as the end of text; NUL is valid UTF-8, so the text is
// handled in the pieces between NUL bytes.
template <typename Piece>
void for_each_piece_between_nuls(std::string_view bytes, Piece piece) {
  while (true) {
    auto nul = bytes.find('\0');
    piece(bytes.substr(0, nul));
    if (nul == std::string_view::npos) return;
    bytes.remove_prefix(nul + 1);
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  bool valid = true;
  for_each_piece_between_nuls(bytes, [&](std::string_view piece) {
    valid = valid && g_utf8_validate_len(piece.data(), static_cast<gsize>(piece.size()), nullptr);
  });
  return valid;
}

std::string repaired_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string repaired;
  repaired.reserve(bytes.size());
  bool first = true;
  for_each_piece_between_nuls(bytes, [&](std::string_view piece) {
    if (!first) repaired.push_back('\0');
    first = false;
    GText fixed(g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size())), g_free);
    repaired += fixed.get();
  });
  return repaired;
}

std::string lower_case(std::string_view utf8) {
  std::string lower;
  lower.reserve(utf8.size());
  bool first = true;
  for_each_piece_between_nuls(utf8, [&](std::string_view piece) {
    if (!first) lower.push_back('\0');
    first = false;
    bool ascii = true;
    for (unsigned char c : piece) ascii = ascii && c < 0x80;
    if (ascii) {
      for (char c : piece) lower.push_back(g_ascii_tolower(c));
      return;
    }
    GText folded(g_utf8_strdown(piece.data(), static_cast<gssize>(piece.size())), g_free);
    lower += folded.get();
  });
  return lower;
}

}  // namespace platform
