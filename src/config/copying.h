#pragma once
// Copying a server to other apps: the entry goes through the common shape into each target
// app's own, each target is written on its own (with its backup), and the answer says per
// target what happened and what its shape could not hold.
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/apps/target.h"

namespace config {

struct CopyRequest {
  std::string from;  // the source's client key
  std::string name;
  std::optional<std::string> as;  // the name the targets get, when not the source's
  std::vector<std::string> to;  // client keys, scopes included
  bool dry_run = false;
  bool replace = false;   // a target's server of the same name is replaced instead of left alone
  bool keep_off = false;  // a switched-off source is copied switched off
  // The entry to copy instead of the source's, as list_servers shows the source's entries (the
  // page sends it once the review has filled in its placeholders).
  std::optional<boost::json::value> entry;
};

// Resolves a target's client key, consent included.
using TargetResolver = std::function<std::expected<ResolvedTarget, std::string>(std::string_view)>;

// One {client, name, status, warnings, error, entry} per target, in the order asked: status is
// "copied", "exists", "failed" or, for a dry run, "would copy"; entry is the server as the target
// app will hold it. Fails as a whole only when the source can't be read or has no such server.
std::expected<boost::json::array, std::string> copy_server(const ResolvedTarget& source, const CopyRequest& request,
                                                           const TargetResolver& resolve);

// The same for an entry that comes from no app's file (request.from is ignored): the entry, in
// the common shape, goes to each target switched on (or off, when it is not enabled and the
// request keeps it off).
std::expected<boost::json::array, std::string> copy_entry(const boost::json::value& entry, const CopyRequest& request,
                                                          const TargetResolver& resolve, bool enabled = true);

}  // namespace config
