#include "probe/redirects.h"

#include <algorithm>
#include <cctype>

namespace probe {
namespace {

std::string lower(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  return lowered;
}

// Where the authority (host and port) of an absolute address ends.
std::size_t authority_end(std::string_view url, std::size_t authority_start) {
  return std::min(url.find_first_of("/?#", authority_start), url.size());
}

}  // namespace

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return lower(url);
  std::string scheme = lower(url.substr(0, scheme_end));
  std::size_t start = scheme_end + 3;
  std::string authority = lower(url.substr(start, authority_end(url, start) - start));
  authority.erase(0, authority.find('@') + 1);  // credentials are not part of the origin
  auto bracket = authority.rfind(']');  // an IPv6 address holds colons of its own
  auto colon = authority.rfind(':');
  bool has_port = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  if (!has_port) authority += scheme == "https" ? ":443" : ":80";
  return scheme + "://" + authority;
}

std::string resolve_location(std::string_view base, std::string_view location) {
  auto colon = location.find(':');
  if (colon != std::string_view::npos && location.find_first_of("/?#") > colon) return std::string(location);
  auto scheme_end = base.find("://");
  if (scheme_end == std::string_view::npos) return std::string(location);
  if (location.starts_with("//")) return std::string(base.substr(0, scheme_end + 1)) + std::string(location);
  std::size_t path_start = authority_end(base, scheme_end + 3);
  if (location.starts_with('/')) return std::string(base.substr(0, path_start)) + std::string(location);
  std::string_view path = base.substr(path_start);
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  auto last_slash = path.rfind('/');
  std::string folder = last_slash == std::string_view::npos ? "/" : std::string(path.substr(0, last_slash + 1));
  return std::string(base.substr(0, path_start)) + folder + std::string(location);
}

}  // namespace probe
