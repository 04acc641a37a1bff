#include "config/setups/setup_secrets.h"

#include "config/servers/plain_secrets.h"
#include "config/setups/setup_paths.h"

namespace config {
namespace {

namespace json = boost::json;

// A header's scheme stays ("Bearer {{Authorization for github}}"): only the credential is secret.
std::size_t credential_start(std::string_view value) {
  for (std::string_view scheme : {"Bearer ", "Basic ", "Token ", "bearer "}) {
    if (value.starts_with(scheme)) return scheme.size();
  }
  return 0;
}

// The flag's name without its dashes, when the text is a flag ("--api-key").
std::string_view flag_name(std::string_view text) {
  if (!text.starts_with("-")) return {};
  return text.substr(text.find_first_not_of('-') == std::string_view::npos ? text.size() : text.find_first_not_of('-'));
}

}  // namespace

std::string placeholder_marker(std::string_view name) { return "{{" + std::string(name) + "}}"; }

std::string Placeholders::placeholder_for(std::string_view secret, std::string_view variable, std::string_view server,
                                          std::string_view app) {
  std::string key = std::string(server) + '\0' + std::string(variable) + '\0' + std::string(secret);
  if (auto known = by_value_.find(key); known != by_value_.end()) return placeholder_marker(known->second);
  std::string name = std::string(variable) + " for " + std::string(server);
  // Another value under a name already taken is another secret: it gets the app's name.
  const auto taken = [&](std::string_view candidate) {
    return std::ranges::any_of(listed_, [&](const json::value& each) { return each.at("name").get_string() == candidate; });
  };
  if (taken(name)) name += " (" + std::string(app) + ")";
  for (int n = 2; taken(name); ++n) name = std::string(variable) + " for " + std::string(server) + " " + std::to_string(n);
  by_value_.emplace(std::move(key), name);
  listed_.push_back(json::object{{"name", name}, {"server", server}, {"variable", variable}, {"kind", "value"}});
  return placeholder_marker(name);
}

json::value Placeholders::take(const json::value& entry, std::string_view server, std::string_view app) {
  json::value taken = entry;
  if (!taken.is_object()) return taken;
  json::object& object = taken.get_object();
  for (std::string_view members : {"env", "headers"}) {
    json::value* each = object.if_contains(members);
    if (!each || !each->is_object()) continue;
    for (auto& member : each->get_object()) {
      if (!member.value().is_string() || !names_a_secret(member.key())) continue;
      const std::string value(member.value().get_string());
      if (!holds_the_value(value)) continue;
      const std::size_t start = credential_start(value);
      member.value() = value.substr(0, start) + placeholder_for(value.substr(start), member.key(), server, app);
    }
  }
  const auto address = [&](json::string& text) {
    std::string url(text);
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return;
    const auto authority_end = url.find_first_of("/?#", scheme + 3);
    const auto at = url.rfind('@', authority_end == std::string::npos ? std::string::npos : authority_end);
    if (at != std::string::npos && at > scheme) {
      const auto colon = url.find(':', scheme + 3);
      if (colon != std::string::npos && colon < at && holds_the_value(url.substr(colon + 1, at - colon - 1))) {
        url = url.substr(0, colon + 1) + placeholder_for(url.substr(colon + 1, at - colon - 1), "password", server, app) +
              url.substr(at);
      }
    }
    // Query parameters that name a secret ("?api_key=…").
    for (auto mark = url.find_first_of("?&"); mark != std::string::npos; mark = url.find('&', mark + 1)) {
      const auto equals = url.find('=', mark);
      const auto end = std::min(url.find_first_of("&#", mark + 1), url.size());
      if (equals == std::string::npos || equals > end) continue;
      const std::string name = url.substr(mark + 1, equals - mark - 1);
      const std::string value = url.substr(equals + 1, end - equals - 1);
      if (!names_a_secret(name) || !holds_the_value(value)) continue;
      url = url.substr(0, equals + 1) + placeholder_for(value, name, server, app) + url.substr(end);
    }
    text = url;
  };
  if (json::value* url = object.if_contains("url"); url && url->is_string()) address(url->get_string());
  if (json::value* args = object.if_contains("args"); args && args->is_array()) {
    std::string secret_flag;
    for (auto& arg : args->get_array()) {
      if (!arg.is_string()) continue;
      std::string text(arg.get_string());
      const std::string_view flag = flag_name(text);
      if (!secret_flag.empty() && !text.starts_with("-") && holds_the_value(text)) {
        arg = placeholder_for(text, secret_flag, server, app);
      } else if (const auto equals = flag.find('='); equals != std::string_view::npos &&
                                                   names_a_secret(flag.substr(0, equals)) &&
                                                   holds_the_value(flag.substr(equals + 1))) {
        const std::size_t at = text.find('=');
        arg = text.substr(0, at + 1) + placeholder_for(text.substr(at + 1), flag.substr(0, equals), server, app);
      } else if (const auto colon = text.find(':'); colon != std::string::npos && colon > 0 &&
                 text.find("://") == std::string::npos && text.find(' ') > colon &&
                 names_a_secret(std::string_view(text).substr(0, colon))) {
        // A header given as an argument ("Authorization: Bearer …", as mcp-remote takes it).
        std::size_t start = text.find_first_not_of(' ', colon + 1);
        if (start == std::string::npos) start = text.size();
        const std::string value = text.substr(start);
        if (holds_the_value(value)) {
          const std::size_t credential = start + credential_start(value);
          arg = text.substr(0, credential) + placeholder_for(text.substr(credential), text.substr(0, colon), server, app);
        }
      } else {
        address(arg.get_string());
      }
      const bool was_flag = !flag.empty() && flag.find('=') == std::string_view::npos && names_a_secret(flag);
      secret_flag.clear();
      if (was_flag) {
        // The flag's name is kept: the next argument is its value.
        secret_flag = std::string(flag);
      }
    }
  }
  return taken;
}

json::array Placeholders::listed() const { return listed_; }

std::vector<std::string> placeholders_in(const json::value& value, const json::array& placeholders) {
  std::vector<std::string> used;
  for (const auto& placeholder : placeholders) {
    const json::value* name = placeholder.is_object() ? placeholder.get_object().if_contains("name") : nullptr;
    if (!name || !name->is_string()) continue;
    const std::string marker = placeholder_marker(name->get_string());
    bool found = false;
    for_each_string(value, [&](std::string_view text) { found = found || text.find(marker) != std::string_view::npos; });
    if (found) used.emplace_back(name->get_string());
  }
  return used;
}

std::expected<void, std::string> fill_placeholders(json::value& value, const std::vector<std::string>& names,
                                                   const json::object& answers) {
  for (const auto& name : names) {
    const json::value* answer = answers.if_contains(name);
    const json::object* given = answer && answer->is_object() ? &answer->get_object() : nullptr;
    std::optional<std::string> text;
    if (const json::value* each = given ? given->if_contains("value") : nullptr; each && each->is_string()) {
      text = std::string(each->get_string());
    } else if (const json::value* variable = given ? given->if_contains("variable") : nullptr; variable && variable->is_string()) {
      text = "${" + std::string(variable->get_string()) + "}";
    } else if (const json::value* keyring = given ? given->if_contains("keyring") : nullptr; keyring && keyring->is_string()) {
      text = std::string(keyring->get_string());
    }
    if (!text) return std::unexpected("Give a value, a variable or a keyring entry for \u201c" + name + "\u201d first.");
    const std::string marker = placeholder_marker(name);
    for_each_string(value, [&](json::string& each) {
      std::string changed(each);
      for (auto at = changed.find(marker); at != std::string::npos; at = changed.find(marker, at + text->size())) {
        changed.replace(at, marker.size(), *text);
      }
      each = changed;
    });
  }
  return {};
}

}  // namespace config
