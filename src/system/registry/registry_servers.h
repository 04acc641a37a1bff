#pragma once
// What the registry lists: a page of servers matching a search, and one server's version with
// the list of its versions.
#include <boost/json/object.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace registry {

struct SearchRequest {
  std::string query;
  std::string cursor;
  int limit = 30;
  bool include_inactive = false;  // deprecated and deleted servers too
};

// {servers: [{name, title, description, version, status, repository, packages: [kinds], remote,
// publishedAt, updatedAt}], nextCursor, registry, ageSeconds?}: ageSeconds when the registry
// could not be reached and its last answer to the same search is shown.
std::expected<boost::json::object, std::string> registry_search(const SearchRequest& request);

// {server: its server.json, status, publishedAt, versions: [{version, status, publishedAt,
// isLatest}], choices (see registry_choices), ageSeconds?}; the latest version when none is given.
std::expected<boost::json::object, std::string> registry_server(std::string_view name,
                                                                std::optional<std::string_view> version);

// The server.json of that version (or the latest), and its registry status.
struct ServerVersion {
  boost::json::object server;
  std::string status;
};
std::expected<ServerVersion, std::string> registry_server_json(std::string_view name,
                                                               std::optional<std::string_view> version);

}  // namespace registry
