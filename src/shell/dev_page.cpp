#include "shell/dev_page.h"

#include "app_identity.h"
#include "platform/environment.h"

namespace shell {

std::optional<std::string> dev_page_url() {
  if (!app_identity::debug_build) return std::nullopt;
  auto url = platform::environment_variable(app_identity::dev_url_variable);
  if (!url || !(url->starts_with("http://localhost:") || url->starts_with("http://127.0.0.1:"))) return std::nullopt;
  return url;
}

bool is_dev_page_uri(std::string_view uri) {
  auto url = dev_page_url();
  if (!url) return false;
  std::string origin = url->substr(0, url->find('/', std::string_view("http://").size()));
  return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
}

}  // namespace shell
