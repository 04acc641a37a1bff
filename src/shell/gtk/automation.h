#pragma once
// Being driven by WebKitWebDriver for end-to-end tests (started with --automation).
#include <webkit2/webkit2.h>

namespace shell {

// Allows automation on the context and hands the session our one view.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace shell
