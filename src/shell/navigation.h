#pragma once
// The view never leaves the application's page: web links open in the user's browser,
// new windows are refused, and every other address is refused.
#include <webkit2/webkit2.h>

namespace shell {

void guard_navigation(WebKitWebView* view);

}  // namespace shell
