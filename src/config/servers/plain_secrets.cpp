#include "config/servers/plain_secrets.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/text.h"

namespace config {
namespace {

namespace json = boost::json;

// "scheme://user:password@host…", the password written out.
bool address_holds_password(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::string_view authority = url.substr(scheme + 3, url.find_first_of("/?#", scheme + 3) - (scheme + 3));
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return false;
  const auto colon = authority.substr(0, at).find(':');
  return colon != std::string_view::npos && holds_the_value(authority.substr(colon + 1, at - colon - 1));
}

void check_members(const json::value* members, std::string_view what, std::vector<std::string>& found) {
  if (!members || !members->is_object()) return;
  for (const auto& member : members->get_object()) {
    if (member.value().is_string() && names_a_secret(member.key()) && holds_the_value(member.value().get_string())) {
      found.push_back("the " + std::string(what) + " in " + std::string(member.key()));
    }
  }
}

}  // namespace

bool names_a_secret(std::string_view name) {
  const std::string lower = platform::lower_case(name);
  constexpr std::array<std::string_view, 6> words{"authorization", "key", "token", "secret", "password", "passwd"};
  return std::ranges::any_of(words, [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

// A value that refers to a variable ("${TOKEN}", "Bearer ${env:TOKEN}", "{env:TOKEN}") holds no
// secret itself; nor does an empty one.
bool holds_the_value(std::string_view value) {
  if (value.find_first_not_of(" \t") == std::string_view::npos) return false;
  return value.find("${") == std::string_view::npos && value.find("{env:") == std::string_view::npos;
}

std::vector<std::string> plain_secrets(const json::value& entry) {
  std::vector<std::string> found;
  if (!entry.is_object()) return found;
  const json::object& object = entry.get_object();
  check_members(object.if_contains("headers"), "token", found);
  check_members(object.if_contains("env"), "secret", found);
  if (const json::value* url = object.if_contains("url"); url && url->is_string() && address_holds_password(url->get_string())) {
    found.emplace_back("the password in the address");
  }
  if (const json::value* args = object.if_contains("args"); args && args->is_array()) {
    for (const auto& arg : args->get_array()) {
      if (arg.is_string() && address_holds_password(arg.get_string())) {
        found.emplace_back("the password in an argument's address");
        break;
      }
    }
  }
  return found;
}

}  // namespace config
