#pragma once
// WebView2's loader, WebView2Loader.dll beside the program, loaded only when the window opens so
// that `morvane call` never needs it. It finds the Edge WebView2 runtime installed on the machine.
#include <expected>
#include <string>

#include "shell/webview2/com.h"

namespace shell::webview2 {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                   ICoreWebView2EnvironmentOptions* options,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

struct Loader {
  CreateEnvironment create_environment;
  std::string runtime_version;  // empty when no runtime is installed
};

// The loader and the runtime it finds, or why the loader itself can't be used.
std::expected<Loader, std::string> load_webview2();

}  // namespace shell::webview2
