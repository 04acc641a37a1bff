#pragma once
// Where the view may go: it never leaves the application's page. Web links open in the user's
// browser; every other address, and every new window, is refused.
#include <string_view>

namespace shell {

enum class Navigation { allow, open_in_browser, refuse };

// What to do when the page (or a link in it) asks the view to show the URI.
Navigation judge_navigation(std::string_view uri);

}  // namespace shell
