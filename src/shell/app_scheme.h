#pragma once
// The application's own origin, morvane://app, served from the embedded page files.
#include <webkit2/webkit2.h>

#include <string_view>

namespace shell {

inline constexpr std::string_view app_origin = "morvane://app";

// Registers the scheme on the context: secure, CORS-enabled, answered from the page files
// with the content security policy on every response.
void register_app_scheme(WebKitWebContext* context);

// Whether a URI belongs to the application's own origin.
bool is_app_uri(std::string_view uri);

}  // namespace shell
