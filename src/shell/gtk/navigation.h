#pragma once
// The navigation policy (shell/navigation_policy.h) applied to a WebKitGTK view.
#include <webkit2/webkit2.h>

namespace shell {

void guard_navigation(WebKitWebView* view);

}  // namespace shell
