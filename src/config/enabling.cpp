#include "config/enabling.h"

#include <algorithm>
#include <unordered_map>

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

// The flag's own value before it was switched off ("enabled": true written out), noted in the
// store so that switching on writes it back rather than dropping the member.
constexpr std::string_view flag_note = "flag";

std::expected<void, std::string> note_flag(const ResolvedTarget& target, std::string_view name,
                                           const json::value* before) {
  if (!before) return {};
  auto store = load_disabled_store(target.disabled_store_path);
  if (!store) return std::unexpected(store.error());
  store->places[name] = json::object{{flag_note, *before}};
  return write_disabled_store(*store);
}

std::expected<std::optional<json::value>, std::string> take_flag_note(const ResolvedTarget& target, std::string_view name) {
  auto store = load_disabled_store(target.disabled_store_path);
  if (!store) return std::unexpected(store.error());
  std::optional<json::value> note = remove_member(store->places, name);
  if (!note) return std::optional<json::value>();
  if (auto written = write_disabled_store(*store); !written) return std::unexpected(written.error());
  const json::value* before = note->is_object() ? note->get_object().if_contains(flag_note) : nullptr;
  return before ? std::optional<json::value>(*before) : std::nullopt;
}

// The client's own member inside the entry: set to its off value, or back to what it was (taken
// out when it was not written) to switch on.
Listed switch_with_flag(const ResolvedTarget& target, std::string_view name, bool enabled) {
  auto file = load_client_file(target);
  if (!file) return std::unexpected(file.error());
  json::value* entry = file->servers.if_contains(name);
  if (!entry) return not_found(name);
  if (!entry->is_object()) return std::unexpected("Server \"" + std::string(name) + "\" is not an object");
  const EntryFlag& flag = *target.entry_flag;
  json::object& members = entry->get_object();
  const json::value* current = members.if_contains(flag.key);
  const bool off = current && current->is_bool() && current->get_bool() == flag.off_value;
  if (enabled && off) {
    auto before = take_flag_note(target, name);
    if (!before) return std::unexpected(before.error());
    if (*before) members[flag.key] = std::move(**before);
    else if (flag.required) members[flag.key] = !flag.off_value;
    else remove_member(members, flag.key);
  } else if (!enabled && !off) {
    if (auto noted = note_flag(target, name, current); !noted) return std::unexpected(noted.error());
    members[flag.key] = flag.off_value;
  } else {
    return list_servers_in(target, file->loaded.document);
  }
  if (auto written = write_servers(target, *file); !written) return std::unexpected(written.error());
  return list_servers_in(target, file->loaded.document);
}

// How many keys at the end of path the document lacks.
std::size_t missing_keys(const json::object& document, const KeyPath& path) {
  for (std::size_t present = path.size(); present > 0; --present) {
    if (find_at_path(document, KeyPath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(present)))) {
      return path.size() - present;
    }
  }
  return path.size();
}

// Takes out the emptied list and, when Morvane made it too, the object that held only it: a
// server switched off and on again leaves the file as it found it. The holder is taken out only
// when it is known whole (see native_list_members).
void drop_made_list(json::object& document, const KeyPath& path, std::size_t made) {
  if (made == 0 || path.size() > 2) return;
  if (path.size() == 1) {
    remove_member(document, path.front());
    return;
  }
  json::value* holder = document.if_contains(path.front());
  if (!holder || !holder->is_object()) return;
  remove_member(holder->get_object(), path.back());
  if (made >= 2 && holder->get_object().empty()) remove_member(document, path.front());
}

// Notes, once the list is made, how many of its keys Morvane added; answers (and forgets) the
// note once it is emptied.
std::expected<std::size_t, std::string> note_made_list(const ResolvedTarget& target, std::size_t made, bool emptied) {
  if (made == 0 && !emptied) return 0;
  auto store = load_disabled_store(target.disabled_store_path);
  if (!store) return std::unexpected(store.error());
  const std::size_t noted = store->made_list_keys;
  store->made_list_keys = emptied ? 0 : std::max(noted, made);
  if (store->made_list_keys == noted) return noted;
  if (auto written = write_disabled_store(*store); !written) return std::unexpected(written.error());
  return noted;
}

}  // namespace

std::expected<void, std::string> update_native_disable_list(const ResolvedTarget& target, std::string_view name,
                                                            TurnOff turn_off, std::optional<std::string_view> replacement,
                                                            LoadedDocument* loaded) {
  if (!target.native_disable) return {};
  const NativeDisable& native = *target.native_disable;
  std::optional<LoadedDocument> fresh;
  if (!loaded) {
    const MemberPaths list_only = native_list_members(native);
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
  const std::size_t missing = missing_keys(loaded->document, native.key_path);
  auto made = note_made_list(target, missing, updated.empty());
  if (!made) return std::unexpected(made.error());
  json::array list;
  for (const auto& listed : updated) list.emplace_back(listed);
  if (auto put = set_at_path(loaded->document, native.key_path, std::move(list)); !put) return put;
  if (updated.empty()) drop_made_list(loaded->document, native.key_path, *made);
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

std::expected<std::vector<std::string>, std::string> switching_order(const ResolvedTarget& target,
                                                                     std::vector<std::string> names, bool enabled) {
  // Only the store takes servers out of the file; the apps' own switches leave them in place.
  if (target.entry_flag || target.native_disable) return names;
  auto places = load_server_places(target);
  if (!places) return std::unexpected(places.error());
  const json::object& held = enabled ? places->store.servers : places->file.servers;
  std::unordered_map<std::string_view, std::size_t> position;
  for (const auto& member : held) position.emplace(member.key(), position.size());
  const auto rank = [&](const std::string& name) {
    auto found = position.find(name);
    if (found == position.end()) return held.size();
    return enabled ? held.size() - 1 - found->second : found->second;
  };
  std::ranges::stable_sort(names, {}, rank);
  return names;
}

}  // namespace config
