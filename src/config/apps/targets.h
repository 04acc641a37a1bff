#pragma once
// What a client key resolves to: an app's own file, or one of its project scopes.
#include <expected>
#include <string>
#include <string_view>

#include "config/apps/target.h"

namespace config {

// The target of a client key, or the user's sentence saying why it has none.
std::expected<ResolvedTarget, std::string> resolve_target(std::string_view client_key);

}  // namespace config
