#pragma once
// Converting entries between an app's own shape and the common one the page edits and tests:
// command, args, env, cwd for a server the app starts; url, type ("http" or "sse"), headers
// for a remote one. Members a conversion doesn't know pass through unchanged.
#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "config/apps/target.h"

namespace config {

// The entry as the page shows it.
boost::json::value to_common_entry(EntryDialect dialect, const boost::json::value& entry);
// The same, converting the entry given in place.
boost::json::value to_common_entry(EntryDialect dialect, boost::json::value&& entry);

struct AppEntry {
  boost::json::value entry;
  // What the app's shape can't express and was left out or changed, in the user's words.
  std::vector<std::string> warnings;
};

// The entry as the app writes it; app_name names the app in the warnings. When it replaces a
// previous version (as the app wrote it): that version itself if the entry is what it lists as,
// else the new one in the previous one's form and member order, so an edit changes only what
// was edited.
AppEntry to_app_entry(EntryDialect dialect, std::string_view app_name, const boost::json::value& entry,
                      const boost::json::value* previous = nullptr);

}  // namespace config
