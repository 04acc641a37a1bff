#pragma once
// "Move to the keyring": a server's plain secrets go into the keyring and its entry is rewritten,
// in the app's own shape and in place, to run through the launcher with each secret's name.
#include <boost/json/array.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/apps/target.h"
#include "system/secrets/launch_form.h"

namespace secrets {

struct Moved {
  boost::json::array servers;        // the target's servers as now written
  std::vector<std::string> backups;  // the backups of the file that still hold a moved value
};

// Moves each variable's value from the server's environment into the keyring under its secret's
// name and writes the entry to start `launcher` (an absolute path) with those secrets. A name the
// keyring already holds with another value is refused; nothing is written to the file until every
// secret is in the keyring, and a secret stored for a write that then fails is taken back.
std::expected<Moved, std::string> move_to_keyring(const config::ResolvedTarget& target, std::string_view server,
                                                  const std::vector<SecretUse>& moves, const std::string& launcher);

}  // namespace secrets
