#include "config/enabling.h"

#include "config/formats/documents.h"
#include "config/formats/json/json_object.h"
#include "config/listing.h"
#include "config/servers/disabled_servers.h"
#include "config/servers/server_files.h"
#include "config/writes/write_locks.h"

namespace config {
namespace {

namespace json = boost::json;
using Listed = std::expected<json::array, std::string>;

std::unexpected<std::string> not_found(std::string_view name) {
  return std::unexpected("Server \"" + std::string(name) + "\" not found");
}

Listed switch_on_with_store(const ResolvedTarget& target, std::string_view name) {
  auto places = load_server_places(target);
  if (!places) return std::unexpected(places.error());
  auto file = &places->file;
  auto store = &places->store;
  if (file->servers.contains(name)) {
    if (!remove_member(store->servers, name)) return listed_after(target, *places, {});
    return listed_after(target, *places, write_disabled_store(*store));
  }
  auto stored = store->servers.find(name);
  if (stored == store->servers.end()) return not_found(name);
  file->servers[name] = stored->value();
  const std::optional<MemberPlace> place = take_place(target, *store, name);
  if (auto written = write_servers(target, *file, place ? &*place : nullptr); !written) return std::unexpected(written.error());
  remove_member(store->servers, name);
  return listed_after(target, *places, write_disabled_store(*store));
}

Listed switch_off_with_store(const ResolvedTarget& target, std::string_view name) {
  auto places = load_server_places(target);
  if (!places) return std::unexpected(places.error());
  auto file = &places->file;
  auto store = &places->store;
  auto entry = remove_member(file->servers, name);
  if (!entry) return std::unexpected("Server \"" + std::string(name) + "\" is not enabled");
  put_member(store->servers, name, std::move(*entry));
  remember_place(target, *places, name);
  if (auto written = write_disabled_store(*store); !written) return std::unexpected(written.error());
  return listed_after(target, *places, write_servers(target, *file));
}

Listed switch_with_native_list(const ResolvedTarget& target, std::string_view name, bool enabled) {
  auto file = load_client_file(target);
  if (!file) return std::unexpected(file.error());
  if (!file->servers.contains(name)) return not_found(name);
  const bool same_file = target.native_disable->file == target.config_path;
  if (auto updated = update_native_disable_list(target, name, enabled ? TurnOff::no : TurnOff::yes, std::nullopt,
                                                same_file ? &file->loaded : nullptr);
      !updated) {
    return std::unexpected(updated.error());
  }
  return list_servers_in(target, file->loaded.document);
}

// The client's own member inside the entry: set to its off value, or taken out to switch on.
Listed switch_with_flag(const ResolvedTarget& target, std::string_view name, bool enabled) {
  auto file = load_client_file(target);
  if (!file) return std::unexpected(file.error());
  json::value* entry = file->servers.if_contains(name);
  if (!entry) return not_found(name);
  if (!entry->is_object()) return std::unexpected("Server \"" + std::string(name) + "\" is not an object");
  const EntryFlag& flag = *target.entry_flag;
  json::object& members = entry->get_object();
  if (enabled && flag.required) {
    members[flag.key] = !flag.off_value;
  } else if (enabled) {
    remove_member(members, flag.key);
  } else {
    members[flag.key] = flag.off_value;
  }
  if (auto written = write_servers(target, *file); !written) return std::unexpected(written.error());
  return list_servers_in(target, file->loaded.document);
}

}  // namespace

std::expected<void, std::string> update_native_disable_list(const ResolvedTarget& target, std::string_view name,
                                                            TurnOff turn_off, std::optional<std::string_view> replacement,
                                                            LoadedDocument* loaded) {
  if (!target.native_disable) return {};
  const NativeDisable& native = *target.native_disable;
  std::optional<LoadedDocument> fresh;
  if (!loaded) {
    const MemberPaths list_only{native.key_path};
    auto read = load_document(native.file, label::settings_file, native.syntax, &list_only);
    if (!read) return std::unexpected(read.error());
    fresh = std::move(*read);
    loaded = &*fresh;
  }
  auto names = native_disable_names(loaded->document, native.key_path);
  if (!names) return std::unexpected(names.error());
  std::vector<std::string> updated;
  for (auto& listed : *names) {
    if (listed != name) updated.push_back(listed);
  }
  if (turn_off == TurnOff::yes) updated.emplace_back(replacement.value_or(name));
  if (updated == *names) return {};
  json::array list;
  for (const auto& listed : updated) list.emplace_back(listed);
  if (auto put = set_at_path(loaded->document, native.key_path, std::move(list)); !put) return put;
  return write_json_atomically(loaded->snapshot, loaded->document, &native.backups_dir, native.sharing);
}

std::expected<json::array, std::string> set_enabled(const ResolvedTarget& target, std::string_view name,
                                                    bool enabled) {
  return with_locked_files(target_files(target), [&]() -> Listed {
    if (target.entry_flag) return switch_with_flag(target, name, enabled);
    if (target.native_disable) return switch_with_native_list(target, name, enabled);
    return enabled ? switch_on_with_store(target, name) : switch_off_with_store(target, name);
  });
}

}  // namespace config
