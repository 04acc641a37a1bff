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

// The items are copies, in the storage the answer is built in.
std::expected<std::vector<Item>, std::string> items_with_store(const ResolvedTarget& target, const json::object& servers,
                                                               const json::object* stored_servers,
                                                               const json::storage_ptr& storage) {
  std::expected<json::object, std::string> read;
  if (!stored_servers) {
    read = read_disabled_store(target.disabled_store_path);
    if (!read) return std::unexpected(read.error());
    stored_servers = &*read;
  }
  std::vector<Item> items;
  items.reserve(servers.size() + stored_servers->size());
  for (const auto& server : servers) items.push_back({std::string(server.key()), true, json::value(server.value(), storage)});
  for (const auto& stored : *stored_servers) {
    if (!servers.contains(stored.key())) {
      items.push_back({std::string(stored.key()), false, json::value(stored.value(), storage)});
    }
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
                                                                     const json::object& servers,
                                                                     const json::object* list_document,
                                                                     const json::storage_ptr& storage) {
  auto names = native_names(target, document, list_document);
  if (!names) return std::unexpected(names.error());
  std::unordered_set<std::string> off(names->begin(), names->end());
  std::vector<Item> items;
  items.reserve(servers.size());
  for (const auto& server : servers) {
    std::string name(server.key());
    bool enabled = !off.contains(name);
    items.push_back({std::move(name), enabled, json::value(server.value(), storage)});
  }
  return items;
}

}  // namespace

std::expected<json::array, std::string> list_servers(const ResolvedTarget& target, json::storage_ptr storage) {
  auto document = read_config_members(target.config_path, label::config_file, target.syntax, server_file_members(target));
  if (!document) return std::unexpected(document.error());
  return list_servers_in(target, *document, nullptr, nullptr, std::move(storage));
}

std::expected<json::array, std::string> listed_after(const ResolvedTarget& target, const ServerPlaces& places,
                                                     std::expected<void, std::string> written) {
  if (!written) return std::unexpected(written.error());
  if (target.native_disable) return list_servers(target);
  return list_servers_in(target, places.file.loaded.document, &places.store.servers);
}

std::expected<json::array, std::string> list_servers_in(const ResolvedTarget& target, const json::object& document,
                                                        const json::object* stored, const json::object* list_document,
                                                        json::storage_ptr storage) {
  auto servers = servers_at(document, target.servers_path);
  if (!servers) return std::unexpected(servers.error());
  auto items = target.native_disable ? items_with_native_list(target, document, **servers, list_document, storage)
                                     : items_with_store(target, **servers, stored, storage);
  if (!items) return std::unexpected(items.error());
  for (auto& item : *items) {
    if (target.entry_flag) take_entry_flag(*target.entry_flag, item);
    item.entry = to_common_entry(target.dialect, std::move(item.entry));
  }
  sort_by_folded_name(*items, [](const Item& item) { return item.name; });
  json::array result(storage);
  result.reserve(items->size());
  for (auto& item : *items) {
    json::object& listed = result.emplace_back(json::object(storage)).get_object();
    listed.reserve(3);
    listed.emplace("name", item.name);
    listed.emplace("enabled", item.enabled);
    listed.emplace("entry", std::move(item.entry));
  }
  return result;
}

}  // namespace config
