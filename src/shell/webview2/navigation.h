#pragma once
// The view never leaves the page: web links open in the user's browser, everything else is
// refused, and no page opens a window of its own.
#include "shell/webview2/com.h"

namespace shell::webview2 {

void guard_navigation(ICoreWebView2* view);

}  // namespace shell::webview2
