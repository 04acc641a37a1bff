#pragma once
// The options the window's WebView2 environment is made with: the page's own scheme, morvane://,
// registered as secure with its one origin, so the page is served by the window and nothing else.
#include "shell/webview2/com.h"

namespace shell::webview2 {

ComPtr<ICoreWebView2EnvironmentOptions> environment_options();

}  // namespace shell::webview2
