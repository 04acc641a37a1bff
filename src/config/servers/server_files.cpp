#include "config/servers/server_files.h"

#include "config/apps/project_links.h"
#include "config/formats/documents.h"
#include "config/formats/json/json_object.h"

namespace config {

namespace json = boost::json;

std::vector<std::filesystem::path> target_files(const ResolvedTarget& target) {
  std::vector<std::filesystem::path> files{target.config_path, target.disabled_store_path};
  if (target.native_disable) files.push_back(target.native_disable->file);
  return files;
}

MemberPaths native_list_members(const NativeDisable& native) {
  if (native.key_path.size() == 2) return {{native.key_path.front()}};
  return {native.key_path};
}

MemberPaths server_file_members(const ResolvedTarget& target) {
  MemberPaths members{target.servers_path};
  if (target.native_disable && target.native_disable->file == target.config_path) {
    for (auto& path : native_list_members(*target.native_disable)) members.push_back(std::move(path));
  }
  return members;
}

std::expected<ClientFile, std::string> load_client_file(const ResolvedTarget& target) {
  const MemberPaths members = server_file_members(target);
  auto loaded = load_document(target.config_path, label::config_file, target.syntax, &members);
  if (!loaded) return std::unexpected(loaded.error());
  auto servers = get_servers_at(loaded->document, target.servers_path);
  if (!servers) return std::unexpected(servers.error());
  return ClientFile{std::move(*loaded), std::move(*servers)};
}

std::expected<void, std::string> write_target_file(const ResolvedTarget& target, const FileSnapshot& read,
                                                   const json::object& document, const MemberPlace* place) {
  if (!target.project_folder.empty()) {
    if (auto inside = refuse_links_out_of(target.project_folder, target.config_path); !inside) return inside;
  }
  return write_json_atomically(read, document, &target.backups_dir, target.config_sharing, place);
}

std::expected<void, std::string> write_servers(const ResolvedTarget& target, ClientFile& file, const MemberPlace* place) {
  if (auto put = set_at_path(file.loaded.document, target.servers_path, file.servers); !put) return put;
  return write_target_file(target, file.loaded.snapshot, file.loaded.document, place);
}

std::expected<DisabledStore, std::string> load_disabled_store(const std::filesystem::path& path) {
  auto loaded = load_document(path, label::disabled_store);
  if (!loaded) return std::unexpected(loaded.error());
  DisabledStore store{json::object(), json::object(), std::move(loaded->snapshot)};
  if (const json::value* disabled = loaded->document.if_contains("disabled")) {
    if (!disabled->is_object()) {
      return std::unexpected("Disabled-servers store is corrupted (\"disabled\" is not an object)");
    }
    store.servers = disabled->get_object();
  }
  // Where entries stood is a courtesy: a store without it, or with it damaged, still works.
  if (const json::value* places = loaded->document.if_contains("places"); places && places->is_object()) {
    store.places = places->get_object();
  }
  if (const json::value* made = loaded->document.if_contains("madeList"); made && made->is_int64() && made->get_int64() > 0) {
    store.made_list_keys = static_cast<std::size_t>(made->get_int64());
  }
  return store;
}

std::expected<void, std::string> write_disabled_store(const DisabledStore& store) {
  // The program's own file: written whole, in the house format.
  FileSnapshot whole = store.snapshot;
  whole.source_text.reset();
  json::object document{{"version", 1}, {"disabled", store.servers}};
  if (!store.places.empty()) document["places"] = store.places;
  if (store.made_list_keys > 0) document["madeList"] = store.made_list_keys;
  return write_json_atomically(whole, document);
}

void remember_place(const ResolvedTarget& target, ServerPlaces& places, std::string_view name) {
  remove_member(places.store.places, name);
  const auto& text = places.file.loaded.snapshot.source_text;
  if (!text) return;
  auto place = find_member_place(text->view(), target.servers_path, name);
  if (!place) return;
  json::object noted{{"text", place->text}, {"tail", place->tail}};
  noted["after"] = place->after ? json::value(*place->after) : json::value(nullptr);
  places.store.places[name] = std::move(noted);
}

std::optional<MemberPlace> take_place(const ResolvedTarget& target, DisabledStore& store, std::string_view name) {
  std::optional<json::value> noted = remove_member(store.places, name);
  if (!noted || !noted->is_object()) return std::nullopt;
  const json::object& members = noted->get_object();
  const json::value* text = members.if_contains("text");
  const json::value* tail = members.if_contains("tail");
  const json::value* after = members.if_contains("after");
  if (!text || !text->is_string() || !tail || !tail->is_string() || !after || !(after->is_string() || after->is_null())) {
    return std::nullopt;
  }
  MemberPlace place{target.servers_path, std::string(name), std::string(text->get_string()),
                    std::string(tail->get_string()), std::nullopt};
  if (after->is_string()) place.after = std::string(after->get_string());
  return place;
}

std::expected<ServerPlaces, std::string> load_server_places(const ResolvedTarget& target) {
  auto file = load_client_file(target);
  if (!file) return std::unexpected(file.error());
  auto store = load_disabled_store(target.disabled_store_path);
  if (!store) return std::unexpected(store.error());
  return ServerPlaces{std::move(*file), std::move(*store)};
}

}  // namespace config
