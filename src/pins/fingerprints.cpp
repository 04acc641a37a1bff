#include "pins/fingerprints.h"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <vector>

#include "probe/pkce.h"

namespace pins {
namespace {

namespace json = boost::json;

constexpr std::string_view described_members[] = {"name", "title", "description", "inputSchema", "outputSchema",
                                                  "annotations"};

void write_canonical(const json::value& value, std::string& out) {
  if (value.is_object()) {
    std::vector<std::pair<std::string_view, const json::value*>> members;
    for (const auto& member : value.get_object()) members.emplace_back(member.key(), &member.value());
    std::ranges::sort(members, {}, &std::pair<std::string_view, const json::value*>::first);
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i) out += ',';
      out += json::serialize(json::string(members[i].first));
      out += ':';
      write_canonical(*members[i].second, out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : value.get_array()) {
      if (!first) out += ',';
      first = false;
      write_canonical(item, out);
    }
    out += ']';
  } else {
    out += json::serialize(value);
  }
}

}  // namespace

std::string hex_sha256(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : probe::sha256(text)) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::string canonical_json(const json::value& value) {
  std::string out;
  write_canonical(value, out);
  return out;
}

json::object described_part(const json::object& tool) {
  json::object part;
  for (std::string_view name : described_members) {
    if (const json::value* member = tool.if_contains(name)) part[name] = *member;
  }
  return part;
}

std::string tool_fingerprint(const json::object& tool) { return hex_sha256(canonical_json(described_part(tool))); }

json::array sorted_names(const json::object& details, std::string_view list) {
  std::vector<std::string> names;
  if (const json::value* items = details.if_contains(list); items && items->is_array()) {
    for (const auto& item : items->get_array()) {
      const json::value* name = item.is_object() ? item.get_object().if_contains("name") : nullptr;
      if (name && name->is_string()) names.emplace_back(name->get_string());
    }
  }
  std::ranges::sort(names);
  return json::array(names.begin(), names.end());
}

std::string server_fingerprint(const json::object& details) {
  std::vector<std::string> tools;
  if (const json::value* items = details.if_contains("tools"); items && items->is_array()) {
    for (const auto& tool : items->get_array()) {
      if (tool.is_object()) tools.push_back(tool_fingerprint(tool.get_object()));
    }
  }
  std::ranges::sort(tools);
  const json::value* instructions = details.if_contains("instructions");
  json::object whole{{"instructions", instructions ? *instructions : json::value(nullptr)},
                     {"tools", json::array(tools.begin(), tools.end())},
                     {"prompts", sorted_names(details, "prompts")},
                     {"resources", sorted_names(details, "resources")}};
  return hex_sha256(canonical_json(whole));
}

}  // namespace pins
