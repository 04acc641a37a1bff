#include "shell/webview2/title_bar.h"

#include <dwmapi.h>

namespace shell::webview2 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, named in newer SDKs than MinGW's.
constexpr DWORD use_dark_mode = 20;

bool apps_use_dark_mode() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  LONG read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                           L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

}  // namespace

void follow_system_theme(HWND window) {
  BOOL dark = apps_use_dark_mode();
  DwmSetWindowAttribute(window, use_dark_mode, &dark, sizeof(dark));
}

}  // namespace shell::webview2
