#include "config/editing.h"

#include "config/apps/entry_dialects.h"
#include "config/apps/server_entries.h"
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

// A renamed server that the client lists as switched off stays switched off under its new name.
std::expected<void, std::string> carry_native_state(const ResolvedTarget& target, std::string_view old_name,
                                                    std::string_view new_name) {
  if (!target.native_disable || old_name == new_name) return {};
  // The list's file is read once: for Claude Code's project scope it is the large ~/.claude.json.
  const MemberPaths list_only = native_list_members(*target.native_disable);
  auto loaded = load_document(target.native_disable->file, label::settings_file, target.native_disable->syntax,
                              &list_only);
  if (!loaded) return std::unexpected(loaded.error());
  auto names = native_disable_names(loaded->document, target.native_disable->key_path);
  if (!names) return std::unexpected(names.error());
  if (std::ranges::find(*names, old_name) == names->end()) return {};
  return update_native_disable_list(target, old_name, TurnOff::yes, new_name, &*loaded);
}

// The entry to write for what the page sent in place of old_entry, as the app writes it. The
// client's own off-switch inside the old entry stays (where it stood: the file is edited in place).
json::value replacing(const ResolvedTarget& target, const json::value& old_entry, const json::value& entry) {
  if (!target.entry_flag || !old_entry.is_object()) return to_app_entry(target.dialect, "", entry, &old_entry).entry;
  json::value listed = old_entry;
  std::optional<json::value> flag = remove_member(listed.get_object(), target.entry_flag->key);
  if (flag && to_common_entry(target.dialect, listed) == entry) return old_entry;
  json::value written = to_app_entry(target.dialect, "", entry, &listed).entry;
  if (!flag || !written.is_object()) return written;
  written.get_object()[target.entry_flag->key] = *flag;
  return written;
}

Listed save_once(const ResolvedTarget& target, std::optional<std::string_view> original, const std::string& name,
                 const json::value& entry) {
  // `entry` is in the page's common shape.
  auto places = load_server_places(target);
  if (!places) return std::unexpected(places.error());
  auto file = &places->file;
  auto store = &places->store;
  if (!original || *original != name) {
    if (file->servers.contains(name) || store->servers.contains(name)) return std::unexpected(already_exists(name));
    if (!original) {
      file->servers[name] = to_app_entry(target.dialect, "", entry).entry;
      return listed_after(target, *places, write_servers(target, *file));
    }
  }
  if (const json::value* old_entry = file->servers.if_contains(*original)) {
    replace_member(file->servers, *original, name, replacing(target, *old_entry, entry));
    if (auto written = write_servers(target, *file); !written) return std::unexpected(written.error());
    return listed_after(target, *places, carry_native_state(target, *original, name));
  }
  if (const json::value* stored = store->servers.if_contains(*original)) {
    replace_member(store->servers, *original, name, to_app_entry(target.dialect, "", entry, stored).entry);
    if (const json::value* place = store->places.if_contains(*original)) {
      replace_member(store->places, *original, name, *place);
    }
    return listed_after(target, *places, write_disabled_store(*store));
  }
  return not_found(*original);
}

Listed delete_once(const ResolvedTarget& target, std::string_view name) {
  auto places = load_server_places(target);
  if (!places) return std::unexpected(places.error());
  auto file = &places->file;
  auto store = &places->store;
  bool in_file = remove_member(file->servers, name).has_value();
  bool in_store = remove_member(store->servers, name).has_value();
  remove_member(store->places, name);
  if (!in_file && !in_store) return not_found(name);
  if (in_store) {
    if (auto written = write_disabled_store(*store); !written) return std::unexpected(written.error());
  }
  if (in_file) {
    if (auto written = write_servers(target, *file); !written) return std::unexpected(written.error());
  }
  return listed_after(target, *places, update_native_disable_list(target, name, TurnOff::no));
}

json::object import_result(std::string_view name, std::optional<std::string> error) {
  json::object result{{"name", name}, {"ok", !error.has_value()}};
  result["error"] = error ? json::value(*error) : json::value(nullptr);
  return result;
}

std::expected<Imported, std::string> import_once(const ResolvedTarget& target, const json::object& servers) {
  auto places = load_server_places(target);
  if (!places) return std::unexpected(places.error());
  auto file = &places->file;
  auto store = &places->store;
  json::array results;
  bool added = false;
  for (const auto& server : servers) {
    auto name = validate_server_name(server.key());
    std::optional<std::string> refusal;
    if (!name) {
      refusal = name.error();
    } else if (auto valid = validate_server_entry(server.value()); !valid) {
      refusal = valid.error();
    } else if (file->servers.contains(*name) || store->servers.contains(*name)) {
      refusal = already_exists(*name);
    }
    if (refusal) {
      results.push_back(import_result(server.key(), refusal));
      continue;
    }
    file->servers[*name] = to_app_entry(target.dialect, "", server.value()).entry;
    results.push_back(import_result(*name, std::nullopt));
    added = true;
  }
  auto listed = listed_after(target, *places, added ? write_servers(target, *file) : std::expected<void, std::string>());
  if (!listed) return std::unexpected(listed.error());
  return Imported{std::move(results), std::move(*listed)};
}

}  // namespace

std::string already_exists(std::string_view name) {
  return "A server named \"" + std::string(name) + "\" already exists";
}

std::expected<json::array, std::string> save_server(const ResolvedTarget& target,
                                                    std::optional<std::string_view> original_name, std::string_view name,
                                                    const json::value& entry) {
  auto trimmed = validate_server_name(name);
  if (!trimmed) return std::unexpected(trimmed.error());
  if (auto valid = validate_server_entry(entry); !valid) return std::unexpected(valid.error());
  return with_locked_files(target_files(target), [&] { return save_once(target, original_name, *trimmed, entry); });
}

std::expected<json::array, std::string> delete_server(const ResolvedTarget& target, std::string_view name) {
  return with_locked_files(target_files(target), [&] { return delete_once(target, name); });
}

std::expected<Imported, std::string> import_servers(const ResolvedTarget& target, const json::object& servers) {
  return with_locked_files(target_files(target), [&] { return import_once(target, servers); });
}

}  // namespace config
