#include "shell/webview2/loader.h"

namespace shell::webview2 {
namespace {

using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

// The folder of this module: the installed program's folder.
std::wstring own_folder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&own_folder), &self);
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

}  // namespace

std::expected<Loader, std::string> load_webview2() {
  // By its full path: never a WebView2Loader.dll found elsewhere on the search path.
  HMODULE module = LoadLibraryExW((own_folder() + L"WebView2Loader.dll").c_str(), nullptr,
                                  LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return std::unexpected("WebView2Loader.dll: " + platform::windows::error_text(GetLastError()));
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  auto version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!create || !version) return std::unexpected("WebView2Loader.dll lacks the functions Morvane calls");
  LPWSTR found = nullptr;
  Loader loader{create, {}};
  if (SUCCEEDED(version(nullptr, &found))) loader.runtime_version = take_text(found);
  return loader;
}

}  // namespace shell::webview2
