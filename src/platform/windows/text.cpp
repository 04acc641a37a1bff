#include "platform/text.h"

#include "platform/windows/wide.h"

namespace platform {

bool is_valid_utf8(std::string_view bytes) {
  if (bytes.empty()) return true;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                             0) > 0;
}

std::string repaired_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return windows::to_utf8(windows::to_wide(bytes));
}

std::string lower_case(std::string_view utf8) {
  std::wstring wide = windows::to_wide(utf8);
  if (wide.empty()) return {};
  int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()), nullptr,
                           0, nullptr, nullptr, 0);
  std::wstring lower(static_cast<size_t>(size), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()), lower.data(), size,
                nullptr, nullptr, 0);
  return windows::to_utf8(lower);
}

}  // namespace platform
