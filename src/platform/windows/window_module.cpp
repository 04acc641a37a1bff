#include "platform/window_module.h"

#include "platform/windows/wide.h"

namespace platform {

std::expected<WindowEntry, std::string> load_window_module() {
  wchar_t own[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path(own, length);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"morvane-window.dll";
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return std::unexpected(windows::error_text(GetLastError()));
  FARPROC entry = GetProcAddress(module, "morvane_run_window");
  if (!entry) return std::unexpected(windows::error_text(GetLastError()));
  return reinterpret_cast<WindowEntry>(reinterpret_cast<void*>(entry));
}

}  // namespace platform
