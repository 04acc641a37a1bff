#pragma once
// Every app's servers in one answer, for the page that shows them side by side: each app with
// its state, and the servers grouped by which are the same server across the apps.
#include <boost/json/object.hpp>

namespace config {

// {apps: [{client, app, state, error?, servers?}], groups (see group_servers)}: an app (and each
// of Claude Code's projects that holds servers) in the table's order; state is "ok", "no file",
// "needs access" or "unreadable" (with the error); servers, as list_servers lists them with each
// entry in the common shape, for the apps that could be read. Each file is read once; an app
// Morvane may not open is not read at all, only its file's path named and whether it is there
// ("found").
boost::json::object overview(const boost::json::object& settings);

}  // namespace config
