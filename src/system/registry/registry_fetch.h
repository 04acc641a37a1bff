#pragma once
// Reading the MCP Registry: one GET of its API, answered from a copy kept in Morvane's data
// folder when the registry says nothing changed (its ETag) or can't be reached.
#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace registry {

inline constexpr std::string_view official_registry = "https://registry.modelcontextprotocol.io";

// The registry's address: MORVANE_REGISTRY_URL when set, else the "registryUrl" setting, else
// the official one; without a trailing "/".
std::string registry_address();

// Sets (or, with nothing, clears) the "registryUrl" setting; only http(s) addresses are taken.
std::expected<void, std::string> set_registry_address(std::optional<std::string_view> address);

struct RegistryAnswer {
  boost::json::value body;
  // Set when the registry could not be reached and the copy kept from an earlier answer was
  // used: how old that answer is, in seconds.
  std::optional<std::int64_t> age_seconds;
};

// GETs the path (from "/v0.1/…", query included) of the registry. Failures are sentences a
// person can read: the registry unreachable (and nothing kept), an error status, an answer too
// large or not JSON.
std::expected<RegistryAnswer, std::string> registry_get(std::string_view path_and_query);

// The text with everything but unreserved characters percent-encoded, for a path segment or a
// query value.
std::string url_encoded(std::string_view text);

}  // namespace registry
