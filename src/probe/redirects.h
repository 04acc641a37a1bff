#pragma once
// Where a redirect leads, and whether a server test may follow it: secrets in an entry's
// headers go only to the origin the user named, never to another host or over plain HTTP.
#include <string>
#include <string_view>

namespace probe {

// The address a Location header names, resolved against the address that answered.
std::string resolve_location(std::string_view base, std::string_view location);

// Scheme, host and port (the scheme's default port made explicit), lower-cased.
std::string origin_of(std::string_view url);

bool is_redirect_status(long status);

}  // namespace probe
