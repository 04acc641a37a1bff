/*
 * Sorts an address into allow, browser or refuse. Own pages are tested first, so a development
 * page with a web address is still allowed.
 */
#include "shell/navigation_policy.h"

#include "shell/dev_page.h"
#include "shell/page_origin.h"

namespace shell {

Navigation judge_navigation(std::string_view uri) {
  if (is_app_uri(uri) || is_dev_page_uri(uri) || uri == "about:blank") return Navigation::allow;
  if (uri.starts_with("https://") || uri.starts_with("http://")) return Navigation::open_in_browser;
  return Navigation::refuse;
}

}  // namespace shell
