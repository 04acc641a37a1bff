#include "probe/offer.h"

#include <set>

#include "probe/answer_types.h"
#include "probe/tool_headers.h"

namespace probe {

namespace json = boost::json;

namespace {

constexpr int most_pages = 100;

json::array read_list(Conversation& conversation, std::string_view method, std::string_view key) {
  json::array items;
  std::optional<std::string> cursor;
  for (int page = 0; page < most_pages; ++page) {
    json::object params;
    if (cursor) params["cursor"] = *cursor;
    auto answer = ask(conversation, request(conversation, method, std::move(params)));
    if (!answer) break;
    const json::value* list = member_at(*answer, {"result", key});
    if (!list || !list->is_array()) break;
    for (const auto& item : list->get_array()) {
      if (item.is_object()) items.push_back(item);
    }
    auto next = text_at(*answer, {"result", "nextCursor"});
    if (!next || next == cursor) break;
    cursor = std::move(next);
  }
  return items;
}

json::value optional_text(std::optional<std::string> text) {
  return text ? json::value(without_controls(*text)) : json::value(nullptr);
}

const json::value* server_info(const json::object& result) {
  if (const json::value* info = result.if_contains("serverInfo"); info && info->is_object()) return info;
  if (const json::value* meta = result.if_contains("_meta"); meta && meta->is_object()) {
    if (const json::value* info = meta->get_object().if_contains("io.modelcontextprotocol/serverInfo"); info && info->is_object()) {
      return info;
    }
  }
  return nullptr;
}

// A tool Morvane won't show or call: one not of MCP's type, or whose header names are unsound.
std::optional<std::string> usable_tool(const json::object& tool) {
  if (auto fault = tool_type_fault(tool)) return fault;
  return tool_header_fault(tool);
}

// A list split into the items of their type and the others, each named with why: {name, reason}.
struct Checked {
  json::array kept;
  json::array refused;
};

// What a refused item is called: its name, else its address, else nothing.
json::value refused_name(const json::value& item) {
  if (auto name = text_at(item, {"name"})) return optional_text(name);
  return optional_text(text_at(item, {"uri"}));
}

// Tools and prompts are called by name: two of one name can't be told apart. Resources go by address.
enum class Names { unique, shared };

template <typename Fault>
Checked checked_list(json::array items, Fault fault_of, Names names_are = Names::unique) {
  Checked checked;
  std::set<std::string, std::less<>> names;
  for (auto& item : items) {
    std::optional<std::string> fault = fault_of(item.get_object());
    const auto name = text_at(item, {"name"});
    if (!fault && name && names_are == Names::unique && !names.insert(*name).second) fault = "another one has the same name";
    if (fault) {
      checked.refused.push_back(json::object{{"name", refused_name(item)}, {"reason", *fault}});
    } else {
      checked.kept.push_back(std::move(item));
    }
  }
  return checked;
}

}  // namespace

Offer read_offer(Conversation& conversation, const json::object& connected) {
  Offer offer;
  json::object& details = offer.details;
  details["protocol_version"] = conversation.version;
  const json::value* info = server_info(connected);
  details["server"] = json::object{{"name", optional_text(info ? text_at(*info, {"name"}) : std::nullopt)},
                                   {"version", optional_text(info ? text_at(*info, {"version"}) : std::nullopt)},
                                   {"title", optional_text(info ? text_at(*info, {"title"}) : std::nullopt)}};
  const json::value result_value(connected);
  details["instructions"] = optional_text(text_at(result_value, {"instructions"}));
  const json::object* capabilities = object_at(result_value, {"capabilities"});
  details["capabilities"] = capabilities ? *capabilities : json::object();
  auto offers = [&](std::string_view name) { return capabilities && capabilities->contains(name); };
  Checked tools = offers("tools") ? checked_list(read_list(conversation, "tools/list", "tools"), usable_tool) : Checked{};
  Checked prompts = offers("prompts") ? checked_list(read_list(conversation, "prompts/list", "prompts"), prompt_type_fault) : Checked{};
  Checked resources =
      offers("resources") ? checked_list(read_list(conversation, "resources/list", "resources"), resource_type_fault, Names::shared) : Checked{};
  offer.tools = std::move(tools.kept);
  details["tools"] = offer.tools;
  details["refused_tools"] = std::move(tools.refused);
  details["prompts"] = std::move(prompts.kept);
  details["refused_prompts"] = std::move(prompts.refused);
  details["resources"] = std::move(resources.kept);
  details["refused_resources"] = std::move(resources.refused);
  return offer;
}

}  // namespace probe
