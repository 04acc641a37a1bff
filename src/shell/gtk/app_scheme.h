#pragma once
// The application's own origin (shell/page_origin.h) served to a WebKitGTK view from the
// embedded page files.
#include <webkit2/webkit2.h>

namespace shell {

// Registers the scheme on the context: secure, CORS-enabled, answered from the page files
// with the content security policy on every response.
void register_app_scheme(WebKitWebContext* context);

}  // namespace shell
