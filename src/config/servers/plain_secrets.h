#pragma once
// Secrets written out in an entry: a header or environment value that names a key, token,
// secret or password and holds the value itself rather than a variable reference, and a
// password inside an address. A project's shared file is usually committed, so a copy into one
// says where each such secret would land.
#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace config {

// What the entry (in the common shape) holds in plain text, as the end of a sentence: "the token
// in Authorization", "the secret in API_KEY", "the password in the address"; empty when nothing.
std::vector<std::string> plain_secrets(const boost::json::value& entry);

// Whether a member's name says it holds a secret (a key, token, secret, password, authorization).
bool names_a_secret(std::string_view name);

// Whether a value holds something itself rather than referring to a variable ("${TOKEN}") or being empty.
bool holds_the_value(std::string_view value);

}  // namespace config
