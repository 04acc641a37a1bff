#pragma once
// The secrets commands: Morvane's secrets in the keyring by name, with the entries of every app
// that run through the launcher with each; setting, renaming, deleting, and revealing one value
// on the user's explicit action. A missing or locked keyring is one sentence, never a file.
#include <boost/json/object.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace secrets {

// {available, locked, message (when not available or locked), secrets: [{name, stored, usedBy:
// [{client, app, server}]}]} in name order: each secret the keyring holds and each one an entry
// asks for that it doesn't ("stored": false). Values are never part of it.
boost::json::object list_secrets(const boost::json::object& settings);

// Stores the value under the name (new, or replacing the one there).
std::expected<void, std::string> set_secret(std::string_view name, std::string_view value);

// The value, for the one secret the user asked to see.
std::expected<std::string, std::string> reveal_secret(std::string_view name);

std::expected<void, std::string> delete_secret(std::string_view name);

// Gives the secret a new name; refused while entries use the old name (they would lose it) or
// when the new name is taken.
std::expected<void, std::string> rename_secret(std::string_view from, std::string_view to,
                                               const boost::json::object& settings);

}  // namespace secrets
