#pragma once
// What a server's refusal asks for: the Bearer challenge of a WWW-Authenticate header (RFC 6750,
// with the resource_metadata of RFC 9728), which tells a sign-in server from one that rejects a
// password or key.
#include <optional>
#include <string>
#include <string_view>

namespace probe {

struct BearerChallenge {
  std::optional<std::string> resource_metadata;
  std::optional<std::string> scope;
  std::optional<std::string> error;  // "invalid_token", "insufficient_scope", …
};

// The Bearer challenge among the header's challenges, or nothing when it has none.
std::optional<BearerChallenge> parse_bearer_challenge(std::string_view header);

}  // namespace probe
