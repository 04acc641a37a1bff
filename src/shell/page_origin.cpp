/*
 * Recognises the application's origin and supplies the page response headers.
 */
#include "shell/page_origin.h"

#include "app_identity.h"

namespace shell {

bool is_app_uri(std::string_view uri) {
  // The origin has 13 characters, so character 13 must be a slash or absent: host "apple" has an
  // "l" there and fails.
  return uri.starts_with(app_origin) && (uri.size() == app_origin.size() || uri[app_origin.size()] == '/');
}

std::vector<std::pair<std::string_view, std::string_view>> page_response_headers(std::string_view mime_type) {
  return {{"Content-Type", mime_type},
          {"Content-Security-Policy", app_identity::content_security_policy},
          {"X-Content-Type-Options", "nosniff"}};
}

}  // namespace shell
