#pragma once
// The page's own origin, morvane://app, answered from the files built into the program.
#include "shell/webview2/com.h"

namespace shell::webview2 {

void serve_app_scheme(ICoreWebView2* view, ICoreWebView2Environment* environment);

}  // namespace shell::webview2
