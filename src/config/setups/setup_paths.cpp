#include "config/setups/setup_paths.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>

#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace config {
namespace {

namespace json = boost::json;

bool windows_system() { return platform::path_separator() == "\\"; }

bool is_drive_path(std::string_view text) {
  return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
         (text[2] == '\\' || text[2] == '/');
}

// The home as it is compared: "/" between components, lower case where the system ignores case.
std::string comparable(std::string_view text) {
  std::string forward = forward_slashes(text);
  return windows_system() ? platform::lower_case(forward) : forward;
}

std::string home_text(const std::filesystem::path& home) {
  std::string text = forward_slashes(platform::path_to_utf8(home));
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Where, in the text, a path may start: at its beginning and after "=".
bool path_may_start_at(std::string_view text, std::size_t at) { return at == 0 || text[at - 1] == '='; }

std::string relative_to_home(std::string_view text, const std::string& home) {
  const std::string seen = comparable(text);
  const std::string wanted = comparable(home);
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = seen.find(wanted); at != std::string::npos; at = seen.find(wanted, at + 1)) {
    const std::size_t end = at + wanted.size();
    if (!path_may_start_at(text, at) || (end < text.size() && !is_separator(text[end]))) continue;
    result += text.substr(from, at - from);
    result += "~";
    // The rest of the path, "/" between its components.
    std::size_t stop = end;
    while (stop < text.size() && text[stop] != ' ' && text[stop] != ';' && text[stop] != ',') ++stop;
    result += forward_slashes(text.substr(end, stop - end));
    from = stop;
  }
  if (from == 0) return std::string(text);
  result += text.substr(from);
  return result;
}

std::string in_home(std::string_view text, const std::string& home) {
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at + 1)) {
    const std::size_t end = at + 1;
    if (!path_may_start_at(text, at) || (end < text.size() && text[end] != '/')) continue;
    result += text.substr(from, at - from);
    std::string native = platform::path_to_utf8(platform::path_from_utf8(home).make_preferred());
    std::size_t stop = end;
    while (stop < text.size() && text[stop] != ' ' && text[stop] != ';' && text[stop] != ',') ++stop;
    std::string rest(text.substr(end, stop - end));
    if (windows_system()) std::ranges::replace(rest, '/', '\\');
    result += native + rest;
    from = stop;
  }
  if (from == 0) return std::string(text);
  result += text.substr(from);
  return result;
}

}  // namespace

std::string forward_slashes(std::string_view text) {
  std::string forward(text);
  std::ranges::replace(forward, '\\', '/');
  return forward;
}

void for_each_string(json::value& value, const std::function<void(json::string&)>& change) {
  if (value.is_string()) {
    change(value.get_string());
  } else if (value.is_array()) {
    for (auto& each : value.get_array()) for_each_string(each, change);
  } else if (value.is_object()) {
    for (auto& member : value.get_object()) for_each_string(member.value(), change);
  }
}

void for_each_string(const json::value& value, const std::function<void(std::string_view)>& see) {
  if (value.is_string()) {
    see(value.get_string());
  } else if (value.is_array()) {
    for (const auto& each : value.get_array()) for_each_string(each, see);
  } else if (value.is_object()) {
    for (const auto& member : value.get_object()) for_each_string(member.value(), see);
  }
}

void write_home_relative(json::value& value, const std::filesystem::path& home) {
  const std::string own = home_text(home);
  if (own.size() < 2) return;  // a home at the root would make every path relative
  for_each_string(value, [&](json::string& text) { text = relative_to_home(text, own); });
}

void read_home_relative(json::value& value, const std::filesystem::path& home) {
  const std::string own = home_text(home);
  for_each_string(value, [&](json::string& text) { text = in_home(text, own); });
}

std::optional<std::string> foreign_path(std::string_view text, const std::filesystem::path& home) {
  if (const auto equals = text.find('='); equals != std::string_view::npos && text.starts_with("-")) {
    text = text.substr(equals + 1);
  }
  if (!windows_system() && (is_drive_path(text) || text.starts_with("\\\\"))) return "a Windows path";
  if (windows_system() && text.starts_with("/") && !text.starts_with("//")) return "a path of another system";
  const std::string own = comparable(home_text(home));
  const std::string seen = comparable(text);
  for (std::string_view homes : {"/home/", "/users/", "/Users/", "c:/users/"}) {
    const std::string prefix = comparable(homes);
    if (!seen.starts_with(prefix)) continue;
    if (seen == own || seen.starts_with(own + "/")) return std::nullopt;
    return "a home folder of another user";
  }
  return std::nullopt;
}

void map_paths(json::value& value, const std::map<std::string, std::string>& prefixes) {
  for_each_string(value, [&](json::string& text) {
    // The path starts the text, or follows a flag's "=" ("--db=C:\\data\\n.db").
    const std::string_view whole(text);
    const std::size_t equals = whole.starts_with("-") ? whole.find('=') : std::string_view::npos;
    const std::size_t at = equals == std::string_view::npos ? 0 : equals + 1;
    for (const auto& [from, to] : prefixes) {
      if (from.empty() || !whole.substr(at).starts_with(from)) continue;
      std::string rest(whole.substr(at + from.size()));
      const bool to_windows = is_drive_path(to) || to.find('\\') != std::string::npos;
      std::ranges::replace(rest, to_windows ? '/' : '\\', to_windows ? '\\' : '/');
      text = std::string(whole.substr(0, at)) + to + rest;
      return;
    }
  });
}

}  // namespace config
