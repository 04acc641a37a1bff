#pragma once
// The page's one way into the backend: window.morvane.invoke(name, args) and
// window.morvane.readClipboardText(), carried by a script message handler with replies.
#include <webkit2/webkit2.h>

#include "lib/host.h"

namespace shell {

// Installs the handler and the page-side script on the content manager. Calls are answered
// only while the view shows the application's own page (or the development page).
void install_bridge(WebKitUserContentManager* manager, WebKitWebView* view, const commands::Host& host);

}  // namespace shell
