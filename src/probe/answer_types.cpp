#include "probe/answer_types.h"

#include <boost/json/serialize.hpp>

#include <span>
#include <string_view>

namespace probe {

namespace json = boost::json;

namespace {

enum class Type { text, number, boolean, object, array };
enum class Need { required, optional };

// One member of an MCP type: its name, its JSON type and whether it must be there.
struct Member {
  std::string_view name;
  Type type;
  Need need = Need::optional;
};

bool has_type(const json::value& value, Type type) {
  switch (type) {
    case Type::text: return value.is_string();
    case Type::number: return value.is_number();
    case Type::boolean: return value.is_bool();
    case Type::object: return value.is_object();
    case Type::array: return value.is_array();
  }
  return false;
}

std::string_view type_name(Type type) {
  switch (type) {
    case Type::text: return "a text";
    case Type::number: return "a number";
    case Type::boolean: return "true or false";
    case Type::object: return "an object";
    case Type::array: return "a list";
  }
  return "";
}

std::optional<std::string> members_fault(const json::object& item, std::span<const Member> members, std::string_view whose = "its") {
  for (const Member& member : members) {
    const json::value* value = item.if_contains(member.name);
    if (!value) {
      if (member.need == Need::required) return std::string(whose) + " " + std::string(member.name) + " is missing";
      continue;
    }
    if (!has_type(*value, member.type)) {
      return std::string(whose) + " " + std::string(member.name) + " isn't " + std::string(type_name(member.type));
    }
  }
  return std::nullopt;
}

// Every item of the list (when the item has it) is an object of these members.
std::optional<std::string> list_fault(const json::object& item, std::string_view list, std::span<const Member> members) {
  const json::value* items = item.if_contains(list);
  if (!items || !items->is_array()) return std::nullopt;
  const std::string whose = "an item of its " + std::string(list) + "'s";
  for (const auto& inner : items->get_array()) {
    if (!inner.is_object()) return "an item of its " + std::string(list) + " isn't an object";
    if (auto fault = members_fault(inner.get_object(), members, whose)) return fault;
  }
  return std::nullopt;
}

std::optional<std::string> inner_fault(const json::object& item, std::string_view object, std::span<const Member> members) {
  const json::value* inner = item.if_contains(object);
  if (!inner || !inner->is_object()) return std::nullopt;
  return members_fault(inner->get_object(), members, "its " + std::string(object) + "'s");
}

std::optional<std::string> name_fault(const json::object& item) {
  const json::value* name = item.if_contains("name");
  if (name && name->is_string() && name->get_string().empty()) return std::string("its name is empty");
  return std::nullopt;
}

constexpr Member icon_members[] = {{"src", Type::text, Need::required}, {"mimeType", Type::text}, {"sizes", Type::array}};

constexpr Member tool_members[] = {{"name", Type::text, Need::required}, {"title", Type::text}, {"description", Type::text},
                                   {"inputSchema", Type::object}, {"outputSchema", Type::object}, {"annotations", Type::object},
                                   {"icons", Type::array}, {"_meta", Type::object}};
constexpr Member tool_annotation_members[] = {{"title", Type::text}, {"readOnlyHint", Type::boolean}, {"destructiveHint", Type::boolean},
                                              {"idempotentHint", Type::boolean}, {"openWorldHint", Type::boolean}};

constexpr Member prompt_members[] = {{"name", Type::text, Need::required}, {"title", Type::text}, {"description", Type::text},
                                     {"arguments", Type::array}, {"icons", Type::array}, {"_meta", Type::object}};
constexpr Member argument_members[] = {{"name", Type::text, Need::required}, {"title", Type::text}, {"description", Type::text},
                                       {"required", Type::boolean}};

constexpr Member resource_members[] = {{"uri", Type::text, Need::required}, {"name", Type::text, Need::required},
                                       {"title", Type::text}, {"description", Type::text}, {"mimeType", Type::text},
                                       {"size", Type::number}, {"annotations", Type::object}, {"icons", Type::array},
                                       {"_meta", Type::object}};
constexpr Member resource_annotation_members[] = {{"audience", Type::array}, {"priority", Type::number}, {"lastModified", Type::text}};

constexpr Member question_members[] = {{"message", Type::text, Need::required}, {"requestedSchema", Type::object}};

// The members each kind of content must have, by its "type".
struct ContentKind {
  std::string_view type;
  std::span<const Member> members;
};
constexpr Member text_members[] = {{"text", Type::text, Need::required}, {"annotations", Type::object}};
constexpr Member media_members[] = {{"data", Type::text, Need::required}, {"mimeType", Type::text, Need::required},
                                    {"annotations", Type::object}};
constexpr Member link_members[] = {{"uri", Type::text, Need::required}, {"name", Type::text, Need::required},
                                   {"title", Type::text}, {"description", Type::text}, {"mimeType", Type::text},
                                   {"size", Type::number}, {"annotations", Type::object}};
constexpr Member embedded_members[] = {{"resource", Type::object, Need::required}, {"annotations", Type::object}};
constexpr Member embedded_resource_members[] = {{"uri", Type::text, Need::required}, {"mimeType", Type::text},
                                                {"text", Type::text}, {"blob", Type::text}};
constexpr ContentKind content_kinds[] = {{"text", text_members},       {"image", media_members},
                                         {"audio", media_members},     {"resource_link", link_members},
                                         {"resource", embedded_members}};

std::optional<std::string> embedded_fault(const json::object& item) {
  const json::value* resource = item.if_contains("resource");
  if (!resource || !resource->is_object()) return std::nullopt;
  if (auto fault = members_fault(resource->get_object(), embedded_resource_members, "its resource's")) return fault;
  if (!resource->get_object().contains("text") && !resource->get_object().contains("blob")) {
    return std::string("its resource has neither text nor blob");
  }
  return std::nullopt;
}

std::optional<std::string> content_fault(const json::value& item) {
  if (!item.is_object()) return std::string("it isn't an object");
  const json::value* type = item.get_object().if_contains("type");
  if (!type || !type->is_string()) return std::string("its type isn't a text");
  for (const ContentKind& kind : content_kinds) {
    if (kind.type != type->get_string()) continue;
    if (auto fault = members_fault(item.get_object(), kind.members)) return fault;
    if (kind.type == "resource") return embedded_fault(item.get_object());
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> tool_type_fault(const json::object& tool) {
  if (auto fault = members_fault(tool, tool_members)) return fault;
  if (auto fault = name_fault(tool)) return fault;
  if (auto fault = inner_fault(tool, "annotations", tool_annotation_members)) return fault;
  return list_fault(tool, "icons", icon_members);
}

std::optional<std::string> prompt_type_fault(const json::object& prompt) {
  if (auto fault = members_fault(prompt, prompt_members)) return fault;
  if (auto fault = name_fault(prompt)) return fault;
  if (auto fault = list_fault(prompt, "arguments", argument_members)) return fault;
  return list_fault(prompt, "icons", icon_members);
}

std::optional<std::string> resource_type_fault(const json::object& resource) {
  if (auto fault = members_fault(resource, resource_members)) return fault;
  if (auto fault = inner_fault(resource, "annotations", resource_annotation_members)) return fault;
  return list_fault(resource, "icons", icon_members);
}

std::optional<std::string> question_type_fault(const json::object& params) { return members_fault(params, question_members); }

json::array checked_content(const json::value* content) {
  json::array checked;
  if (!content || !content->is_array()) return checked;
  for (const auto& item : content->get_array()) {
    if (auto fault = content_fault(item)) {
      checked.push_back(json::object{{"type", "ill_typed"}, {"reason", *fault}, {"json", json::serialize(item)}});
    } else {
      checked.push_back(item);
    }
  }
  return checked;
}

}  // namespace probe
