#include "config/listing.h"

#include <unordered_set>

#include "config/apps/entry_dialects.h"
#include "config/formats/documents.h"
#include "config/formats/json/json_object.h"
#include "config/formats/json/name_order.h"
#include "config/servers/disabled_servers.h"

namespace config {
namespace {

namespace json = boost::json;

struct Item {
  std::string name;
  bool enabled;
  json::value entry;
};

// A client that keeps its off-switch inside the entry: the entry is shown without it.
void take_entry_flag(const EntryFlag& flag, Item& item) {
  if (!item.entry.is_object()) return;
  json::object& entry = item.entry.get_object();
  const json::value* value = entry.if_contains(flag.key);
  if (!value) return;
  if (value->is_bool() && value->get_bool() == flag.off_value) item.enabled = false;
  remove_member(entry, flag.key);
}

std::expected<std::vector<Item>, std::string> items_with_store(const ResolvedTarget& target, json::object& servers,
                                                               const json::object* stored_servers) {
  std::expected<json::object, std::string> store =
      stored_servers ? std::expected<json::object, std::string>(*stored_servers)
                     : read_disabled_store(target.disabled_store_path);
  if (!store) return std::unexpected(store.error());
  std::vector<Item> items;
  for (auto& server : servers) items.push_back({std::string(server.key()), true, std::move(server.value())});
  for (auto& stored : *store) {
    if (!servers.contains(stored.key())) items.push_back({std::string(stored.key()), false, std::move(stored.value())});
  }
  return items;
}

// Gemini CLI keeps its list in the file just read, and a caller may have read the list's own file:
// neither is read a second time.
std::expected<std::vector<std::string>, std::string> native_names(const ResolvedTarget& target,
                                                                  const json::object& document,
                                                                  const json::object* list_document) {
  const NativeDisable& native = *target.native_disable;
  if (native.file == target.config_path) return native_disable_names(document, native.key_path);
  if (list_document) return native_disable_names(*list_document, native.key_path);
  auto list = read_native_disable_list(native);
  if (!list) return std::unexpected(list.error());
  return std::move(list->names);
}

std::expected<std::vector<Item>, std::string> items_with_native_list(const ResolvedTarget& target,
                                                                     const json::object& document,
                                                                     json::object& servers,
                                                                     const json::object* list_document) {
  auto names = native_names(target, document, list_document);
  if (!names) return std::unexpected(names.error());
  std::unordered_set<std::string> off(names->begin(), names->end());
  std::vector<Item> items;
  for (auto& server : servers) {
    std::string name(server.key());
    bool enabled = !off.contains(name);
    items.push_back({std::move(name), enabled, std::move(server.value())});
  }
  return items;
}

}  // namespace

std::expected<json::array, std::string> list_servers(const ResolvedTarget& target) {
  auto document = read_config_members(target.config_path, label::config_file, target.syntax, server_file_members(target));
  if (!document) return std::unexpected(document.error());
  return list_servers_in(target, *document);
}

std::expected<json::array, std::string> listed_after(const ResolvedTarget& target, const ServerPlaces& places,
                                                     std::expected<void, std::string> written) {
  if (!written) return std::unexpected(written.error());
  if (target.native_disable) return list_servers(target);
  return list_servers_in(target, places.file.loaded.document, &places.store.servers);
}

std::expected<json::array, std::string> list_servers_in(const ResolvedTarget& target, const json::object& document,
                                                        const json::object* stored, const json::object* list_document) {
  auto servers = get_servers_at(document, target.servers_path);
  if (!servers) return std::unexpected(servers.error());
  auto items = target.native_disable ? items_with_native_list(target, document, *servers, list_document)
                                     : items_with_store(target, *servers, stored);
  if (!items) return std::unexpected(items.error());
  for (auto& item : *items) {
    if (target.entry_flag) take_entry_flag(*target.entry_flag, item);
    item.entry = to_common_entry(target.dialect, std::move(item.entry));
  }
  sort_by_folded_name(*items, [](const Item& item) { return item.name; });
  json::array result;
  result.reserve(items->size());
  for (auto& item : *items) {
    result.push_back(json::object{{"name", item.name}, {"enabled", item.enabled}, {"entry", std::move(item.entry)}});
  }
  return result;
}

}  // namespace config
