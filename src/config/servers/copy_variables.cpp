#include "config/servers/copy_variables.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <optional>

#include "config/formats/json/json_object.h"
#include "platform/text.h"

namespace config {
namespace {

namespace json = boost::json;

// One `${…}` in a text.
struct Reference {
  std::string name;                    // the variable, or the input's id
  std::optional<std::string> fallback;  // after ":-"
  bool input = false;                   // `${input:id}`
};

std::vector<Reference> references_in(std::string_view text) {
  std::vector<Reference> found;
  for (std::size_t open = text.find("${"); open != std::string_view::npos; open = text.find("${", open + 2)) {
    const std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    std::string_view inside = text.substr(open + 2, close - open - 2);
    Reference reference;
    if (inside.starts_with("input:")) {
      reference.input = true;
      reference.name = inside.substr(6);
    } else if (auto dash = inside.find(":-"); dash != std::string_view::npos) {
      reference.name = inside.substr(0, dash);
      reference.fallback = std::string(inside.substr(dash + 2));
    } else {
      reference.name = inside;
    }
    found.push_back(std::move(reference));
  }
  return found;
}

// The text with every `${NAME:-default}` written `${NAME}`.
std::string without_defaults(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = text.find("${"); open != std::string_view::npos; open = text.find("${", at)) {
    const std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    std::string_view inside = text.substr(open + 2, close - open - 2);
    const std::size_t dash = inside.starts_with("input:") ? std::string_view::npos : inside.find(":-");
    out += text.substr(at, open - at);
    out += "${";
    out += inside.substr(0, dash);
    out += "}";
    at = close + 1;
  }
  return out += text.substr(at);
}

struct Place {
  std::string where;  // as the warnings name it
  bool may_leave_out;  // a variable or a header can go; an argument or the address can't
  bool in_env = false;
  bool in_headers = false;
  std::string key;
  bool bridged = false;  // an argument of mcp-remote, which fills in variables itself
};

class Resolver {
 public:
  Resolver(EntryDialect target, std::string_view app) : target_(target), app_(app) {}

  // The text as the target can resolve it; nothing when the member must be left out.
  std::optional<std::string> resolve(const Place& place, std::string_view text) {
    const auto references = references_in(text);
    if (references.empty()) return std::string(text);
    for (const auto& reference : references) {
      if (reference.input && target_ != EntryDialect::vscode) {
        if (!place.may_leave_out) {
          refusal_ = std::string(app_) + " can't ask for \u201c" + reference.name + "\u201d as VS Code does, and " +
                     place.where + " can't be left out: fill it in, then copy again.";
          return std::nullopt;
        }
        warn(app_ + " can't ask for \u201c" + reference.name + "\u201d as VS Code does, so " + place.where +
             " was left out; add it in " + app_ + ".");
        return std::nullopt;
      }
      if (reference.input) input_ids_.push_back(reference.name);
    }
    if (target_ == EntryDialect::codex && !codex_resolves(place, text)) {
      if (place.may_leave_out) {
        const std::string rule = place.in_env ? " passes a variable to a server only under its own name"
                                              : " fills in a header only when it is a variable as a whole";
        warn(app_ + rule + ", so " + place.where + " (" + std::string(text) + ") was left out; add it in " + app_ + ".");
        return std::nullopt;
      }
      // mcp-remote fills in its own header arguments, whichever app starts it.
      if (place.bridged) {
        warn(app_ + " doesn't fill in variables in " + place.where + "; it is written as it is.");
        return std::string(text);
      }
      refusal_ = app_ + " doesn't fill in variables in " + place.where + " (" + std::string(text) + "), and " +
                 place.where + " can't be left out: fill it in, then copy again.";
      return std::nullopt;
    }
    if (target_ == EntryDialect::claude_code) return std::string(text);
    for (const auto& reference : references) {
      if (reference.fallback) {
        warn(app_ + " has no default for a variable, so " + place.where + " uses ${" + reference.name +
             "} without \u201c" + *reference.fallback + "\u201d; set " + reference.name + " where " + app_ + " runs.");
      }
    }
    return without_defaults(text);
  }

  std::vector<std::string> warnings;

  std::vector<std::string> take_input_ids() { return std::move(input_ids_); }
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  // Codex passes a variable to a server under its own name, and sends a header that is a
  // variable as a whole (an Authorization header also as "Bearer " and the variable).
  static bool codex_resolves(const Place& place, std::string_view text) {
    auto whole = [](std::string_view value) {
      auto references = references_in(value);
      return references.size() == 1 && !references[0].input && !references[0].fallback &&
             value == "${" + references[0].name + "}";
    };
    if (place.in_env) return text == "${" + place.key + "}";
    if (place.in_headers) {
      const bool bearer = platform::equals_ignoring_ascii_case(place.key, "Authorization") && text.starts_with("Bearer ");
      return whole(text) || (bearer && whole(text.substr(7)));
    }
    return false;
  }

  void warn(std::string text) {
    if (std::ranges::find(warnings, text) == warnings.end()) warnings.push_back(std::move(text));
  }

  EntryDialect target_;
  std::string app_;
  std::vector<std::string> input_ids_;
  std::optional<std::string> refusal_;
};

void resolve_members(Resolver& resolver, json::object& entry, std::string_view key, std::string_view noun) {
  json::value* members = entry.if_contains(key);
  if (!members || !members->is_object()) return;
  json::object resolved;
  for (const auto& member : members->get_object()) {
    if (!member.value().is_string()) {
      resolved.emplace(member.key(), member.value());
      continue;
    }
    Place place{std::string(noun) + " " + std::string(member.key()), true, key == "env", key == "headers",
                std::string(member.key())};
    if (auto text = resolver.resolve(place, member.value().get_string())) resolved.emplace(member.key(), *text);
  }
  // Emptied by what was left out: the member goes too.
  if (resolved.empty() && !members->get_object().empty()) {
    remove_member(entry, key);
  } else {
    *members = std::move(resolved);
  }
}

void resolve_text(Resolver& resolver, json::value& value, const std::string& where, bool bridged = false) {
  if (!value.is_string()) return;
  if (auto text = resolver.resolve(Place{where, false, false, false, "", bridged}, value.get_string())) value = *text;
}

bool runs_mcp_remote(const json::array& args) {
  return std::ranges::any_of(args, [](const json::value& arg) { return arg.is_string() && arg.get_string().starts_with("mcp-remote"); });
}

}  // namespace

CopiedEntry resolvable_for(EntryDialect target, std::string_view app_name, const json::value& entry) {
  CopiedEntry copied{entry, {}, {}, std::nullopt};
  if (!entry.is_object()) return copied;
  Resolver resolver(target, app_name);
  json::object& members = copied.entry.get_object();
  resolve_members(resolver, members, "env", "the variable");
  resolve_members(resolver, members, "headers", "the header");
  if (json::value* url = members.if_contains("url")) resolve_text(resolver, *url, "the address");
  if (json::value* args = members.if_contains("args"); args && args->is_array()) {
    const bool bridged = runs_mcp_remote(args->get_array());
    for (auto& argument : args->get_array()) resolve_text(resolver, argument, "an argument", bridged);
  }
  copied.warnings = std::move(resolver.warnings);
  copied.refusal = resolver.refusal();
  copied.input_ids = resolver.take_input_ids();
  return copied;
}

}  // namespace config
