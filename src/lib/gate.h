#pragma once
// The access preamble of the gated commands: the user's consent for the app, then resolution.
#include <expected>
#include <string>
#include <string_view>

#include "config/apps/target.h"

namespace commands {

inline constexpr std::string_view access_not_granted = "ACCESS_NOT_GRANTED";

// The target of the client key when the user has allowed access to its app, else
// "ACCESS_NOT_GRANTED" or the resolver's message.
std::expected<config::ResolvedTarget, std::string> gate_and_resolve(std::string_view client_key);

}  // namespace commands
