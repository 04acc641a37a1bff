#include "config/formats/json/json_object.h"

namespace config {

namespace json = boost::json;

std::optional<json::value> remove_member(json::object& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  json::value removed = std::move(found->value());
  json::object rebuilt(object.storage());
  rebuilt.reserve(object.size() - 1);
  for (auto& member : object) {
    if (member.key() != key) rebuilt.emplace(member.key(), std::move(member.value()));
  }
  object = std::move(rebuilt);
  return removed;
}

void replace_member(json::object& object, std::string_view old_key, std::string_view new_key, json::value value) {
  if (old_key == new_key) {
    if (auto found = object.find(old_key); found != object.end()) found->value() = std::move(value);
    return;
  }
  if (!object.contains(old_key)) return;
  json::object rebuilt(object.storage());
  rebuilt.reserve(object.size());
  for (auto& member : object) {
    if (member.key() == new_key) continue;
    if (member.key() == old_key) {
      rebuilt.emplace(new_key, std::move(value));
    } else {
      rebuilt.emplace(member.key(), std::move(member.value()));
    }
  }
  object = std::move(rebuilt);
}

void put_member(json::object& object, std::string_view key, json::value value) { object[key] = std::move(value); }

json::object in_order_of(const json::object& previous, json::object object) {
  json::object arranged(object.storage());
  arranged.reserve(object.size());
  for (const auto& member : previous) {
    if (auto* value = object.if_contains(member.key())) arranged.emplace(member.key(), std::move(*value));
  }
  for (auto& member : object) {
    if (!arranged.contains(member.key())) arranged.emplace(member.key(), std::move(member.value()));
  }
  return arranged;
}

const boost::json::value* find_at_path(const boost::json::object& document, const KeyPath& path) {
  const boost::json::object* current = &document;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const boost::json::value* member = current->if_contains(path[i]);
    if (member == nullptr || !member->is_object()) return nullptr;
    current = &member->get_object();
  }
  return current->if_contains(path.back());
}

}  // namespace config
