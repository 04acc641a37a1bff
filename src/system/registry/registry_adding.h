#pragma once
// Adding a registry server to apps: its server.json is read, the chosen package or remote is
// built into an entry with the user's values, and the entry goes to each app as a copy does.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "config/copying.h"

namespace registry {

struct AddRequest {
  std::string server;   // the registry's name
  std::string version;
  std::string choice;   // "package:N" or "remote:N"
  boost::json::object values;
  std::vector<std::string> from_variables;  // ids of fields left empty to be read from a variable
  std::vector<std::string> to;  // client keys, scopes included
  std::optional<std::string> as;  // the name in the apps; else the last part of the registry name
  bool dry_run = false;
  bool replace = false;
  // The entry the preview showed (registry_built_entry's): the add writes it or nothing.
  std::optional<boost::json::value> previewed;
};

// {entry, name, warnings}: the entry the choice builds, in the common shape, before any app's
// conversion (what "Test" runs and the preview shows), and the name it gets. A version the
// registry marks deleted is refused; one it marks deprecated gets a warning.
std::expected<boost::json::object, std::string> registry_built_entry(const AddRequest& request);

// The copy's results per target ({client, name, status, warnings, error, entry}); each target
// written remembers where its server came from. With previewed, the registry's answer must still
// build exactly that entry, else nothing is written.
std::expected<boost::json::array, std::string> registry_add(const AddRequest& request,
                                                            const config::TargetResolver& resolve);

}  // namespace registry
