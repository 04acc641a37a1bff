#pragma once
// During development a debug build may load the page from a development server
// (MORVANE_DEV_URL, for example http://localhost:1420); release builds never do.
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The development page's address when this is a debug build and the variable is set.
std::optional<std::string> dev_page_url();

// Whether a URI belongs to the development page's origin.
bool is_dev_page_uri(std::string_view uri);

}  // namespace shell
