#include "probe/offer.h"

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
  json::array refused;
  if (offers("tools")) {
    for (auto& tool : read_list(conversation, "tools/list", "tools")) {
      if (auto fault = tool_header_fault(tool.get_object())) {
        refused.push_back(json::object{{"name", optional_text(text_at(tool, {"name"}))}, {"reason", *fault}});
      } else {
        offer.tools.push_back(std::move(tool));
      }
    }
  }
  details["tools"] = offer.tools;
  details["refused_tools"] = std::move(refused);
  details["prompts"] = offers("prompts") ? read_list(conversation, "prompts/list", "prompts") : json::array();
  details["resources"] = offers("resources") ? read_list(conversation, "resources/list", "resources") : json::array();
  return offer;
}

}  // namespace probe
