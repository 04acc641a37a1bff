#include "pins/pin_sets.h"

#include <chrono>
#include <cstdio>
#include <set>

#include "pins/fingerprints.h"

namespace pins {
namespace {

namespace json = boost::json;

// A pin file is the user's to edit: what isn't an object reads as an empty one.
const json::object& object_of(const json::value& value) {
  static const json::object empty;
  return value.is_object() ? value.get_object() : empty;
}

const json::object& object_member(const json::object& object, std::string_view name) {
  const json::value* member = object.if_contains(name);
  return member ? object_of(*member) : object_of(nullptr);
}

json::value member_or_null(const json::object& object, std::string_view name) {
  const json::value* member = object.if_contains(name);
  return member ? *member : json::value(nullptr);
}

std::set<std::string> names_in(const json::object& set, std::string_view list) {
  std::set<std::string> names;
  const json::value* listed = set.if_contains(list);
  if (!listed || !listed->is_array()) return names;
  for (const auto& name : listed->get_array()) {
    if (name.is_string()) names.emplace(name.get_string());
  }
  return names;
}

// Names in one list and not in the other, both ways.
json::object name_changes(const json::object& pinned, const json::object& seen, std::string_view list) {
  const std::set<std::string> before = names_in(pinned, list), after = names_in(seen, list);
  json::array added, removed;
  for (const auto& name : after) {
    if (!before.contains(name)) added.emplace_back(name);
  }
  for (const auto& name : before) {
    if (!after.contains(name)) removed.emplace_back(name);
  }
  return json::object{{"added", std::move(added)}, {"removed", std::move(removed)}};
}

}  // namespace

json::object tool_set_of(const json::object& details, const json::value& version, std::string_view at) {
  json::object tools;
  if (const json::value* listed = details.if_contains("tools"); listed && listed->is_array()) {
    for (const auto& tool : listed->get_array()) {
      if (!tool.is_object()) continue;
      const json::value* name = tool.get_object().if_contains("name");
      if (!name || !name->is_string()) continue;
      tools[name->get_string()] = json::object{{"fingerprint", tool_fingerprint(tool.get_object())},
                                               {"definition", described_part(tool.get_object())}};
    }
  }
  return json::object{{"at", at},
                      {"version", version},
                      {"fingerprint", server_fingerprint(details)},
                      {"instructions", member_or_null(details, "instructions")},
                      {"prompts", sorted_names(details, "prompts")},
                      {"resources", sorted_names(details, "resources")},
                      {"tools", std::move(tools)}};
}

bool same_set(const json::object& pinned, const json::object& seen) {
  return member_or_null(pinned, "fingerprint") == member_or_null(seen, "fingerprint");
}

json::object differences(const json::object& pinned, const json::object& seen) {
  const json::object& before = object_member(pinned, "tools");
  const json::object& after = object_member(seen, "tools");
  json::array added, removed, changed;
  for (const auto& tool : after) {
    const json::value* old = before.if_contains(tool.key());
    const json::object& now = object_of(tool.value());
    if (!old) {
      added.push_back(json::object{{"name", tool.key()}, {"after", member_or_null(now, "definition")}});
    } else if (member_or_null(object_of(*old), "fingerprint") != member_or_null(now, "fingerprint")) {
      changed.push_back(json::object{{"name", tool.key()},
                                     {"before", member_or_null(object_of(*old), "definition")},
                                     {"after", member_or_null(now, "definition")}});
    }
  }
  for (const auto& tool : before) {
    if (!after.contains(tool.key())) {
      removed.push_back(json::object{{"name", tool.key()}, {"before", member_or_null(object_of(tool.value()), "definition")}});
    }
  }
  json::value instructions = nullptr;
  if (member_or_null(pinned, "instructions") != member_or_null(seen, "instructions")) {
    instructions = json::object{{"before", member_or_null(pinned, "instructions")}, {"after", member_or_null(seen, "instructions")}};
  }
  return json::object{{"added", std::move(added)},
                      {"removed", std::move(removed)},
                      {"changed", std::move(changed)},
                      {"instructions", std::move(instructions)},
                      {"prompts", name_changes(pinned, seen, "prompts")},
                      {"resources", name_changes(pinned, seen, "resources")}};
}

std::string utc_timestamp(std::chrono::system_clock::time_point moment) {
  const auto day = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(moment - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace pins
