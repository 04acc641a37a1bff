#include "shell/webview2/startup_errors.h"

#include <cstdio>
#include <iostream>

#include "platform/loopback.h"
#include "platform/windows/wide.h"

namespace shell::webview2 {
namespace {

// Microsoft's page for the Evergreen runtime's installer.
constexpr const char* runtime_page = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

constexpr const char* missing_runtime_text =
    "Morvane needs the Microsoft Edge WebView2 Runtime, which is part of Windows 11 and most Windows 10 PCs. "
    "It isn't installed on this PC.\n\n"
    "Install the Evergreen WebView2 Runtime from Microsoft's download page, then open Morvane again. "
    "If your PC is managed by your organisation, ask your administrator to install it.";

}  // namespace

int report_missing_runtime() {
  std::cerr << missing_runtime_text << "\n" << runtime_page << std::endl;
  std::wstring text = platform::windows::to_wide(std::string(missing_runtime_text) + "\n\nOpen the download page now?");
  if (MessageBoxW(nullptr, text.c_str(), L"Morvane", MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) == IDYES) {
    (void)platform::open_in_browser(runtime_page);
  }
  return 1;
}

int report_window_failure(const std::string& reason) {
  std::string text = "Morvane could not open its window: " + reason;
  std::cerr << text << std::endl;
  MessageBoxW(nullptr, platform::windows::to_wide(text).c_str(), L"Morvane", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return 1;
}

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
  return "WebView2 answered " + std::string(code);
}

}  // namespace shell::webview2
