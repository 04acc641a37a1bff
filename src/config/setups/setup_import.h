#pragma once
// Import: a setup file's servers into this computer's apps. A dry run answers, per app, what the
// import would add, change (a server of the same name with another entry: a conflict) and leave,
// and what the app has that the file hasn't (extra); the placeholders to answer and the paths of
// another system. The import itself copies each server through the copy rules into each app's
// own shape, each app's file written with its backup, each app gated by the user's consent.
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/copying.h"
#include "config/setups/setup_export.h"

namespace config {

struct ImportRequest {
  boost::json::object setup;  // as read_setup_text checked it
  bool dry_run = true;
  std::filesystem::path project_base;  // where the file's relative project folders are
  boost::json::object answers;  // placeholder name -> {value} | {variable} | {keyring}
  // Server name -> "keep" (the default), "replace" or {"rename": new name}, for a conflict.
  boost::json::object conflicts;
  std::map<std::string, std::string> path_map;  // a prefix of another system -> this one's
  // "client key/server name" of the servers to import; nothing: all of them.
  std::optional<std::vector<std::string>> only;
};

// Remembers where an imported server came from in the registry.
using OriginKeeper = std::function<void(std::string_view client_key, std::string_view name, const RegistryOrigin&)>;

// {apps: [{client, app, state, note?, add, change, leave, extra, results?}], placeholders: [{name,
// server, variable, kind}], paths: [{path, reason, server}], sets: {add, leave}}. state is "ok",
// "not here" (the app is not on this computer: left out), "needs access" or "unreadable"; add,
// change and leave list {name, as?, enabled, entry, resolution?}, extra the names. Without dry
// run, results are copy_server's per server, and fails before writing anything when a
// placeholder the import needs has no answer.
std::expected<boost::json::object, std::string> import_setup(const boost::json::object& settings,
                                                             const ImportRequest& request,
                                                             const TargetResolver& resolve,
                                                             const OriginKeeper& keep_origin);

}  // namespace config
