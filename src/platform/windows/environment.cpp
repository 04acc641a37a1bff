#include "platform/environment.h"

#include "platform/windows/wide.h"

namespace platform {

std::optional<std::string> environment_variable(const char* name) {
  std::wstring wide_name = windows::to_wide(name);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(length);
  return windows::to_utf8_strict(value);
}

}  // namespace platform
