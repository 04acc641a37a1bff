#pragma once
// The application's own origin, morvane://app, whatever web view serves it.
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

inline constexpr std::string_view app_scheme = "morvane";
inline constexpr std::string_view app_origin = "morvane://app";

// Whether a URI belongs to the application's own origin.
bool is_app_uri(std::string_view uri);

// The headers every page file is served with: its type, the content security policy and no
// type sniffing.
std::vector<std::pair<std::string_view, std::string_view>> page_response_headers(std::string_view mime_type);

}  // namespace shell
