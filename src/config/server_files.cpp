/*
 * Loads and saves the two places a target's servers can be: the client's own configuration file
 * and the program's store of disabled servers. Each load keeps the snapshot of its file, and the
 * matching write passes that on to write_json_atomically, which needs it to notice changes made
 * since. Edits belong between a load and its write, on the servers held in the loaded value.
 */
#include "config/server_files.h"

#include "config/project_links.h"

#include "config/documents.h"

namespace config {

namespace json = boost::json;

// The servers are kept beside the document, so a change to them reaches the file only through
// write_servers.
std::expected<ClientFile, std::string> load_client_file(const ResolvedTarget& target) {
  auto loaded = load_document(target.config_path, label::config_file, target.syntax);
  if (!loaded) return std::unexpected(loaded.error());
  auto servers = get_servers_at(loaded->document, target.servers_path);
  if (!servers) return std::unexpected(servers.error());
  return ClientFile{std::move(*loaded), std::move(*servers)};
}

std::expected<void, std::string> write_target_file(const ResolvedTarget& target, const FileSnapshot& read,
                                                   const json::object& document) {
  // Only targets in a project have this folder set. The check runs at each write, before anything
  // is touched.
  if (!target.project_folder.empty()) {
    if (auto inside = refuse_links_out_of(target.project_folder, target.config_path); !inside) return inside;
  }
  return write_json_atomically(read, document, &target.backups_dir, target.config_sharing);
}

std::expected<void, std::string> write_servers(const ResolvedTarget& target, ClientFile& file) {
  if (auto put = set_at_path(file.loaded.document, target.servers_path, file.servers); !put) return put;
  return write_target_file(target, file.loaded.snapshot, file.loaded.document);
}

std::expected<DisabledStore, std::string> load_disabled_store(const std::filesystem::path& path) {
  auto loaded = load_document(path, label::disabled_store);
  if (!loaded) return std::unexpected(loaded.error());
  DisabledStore store{json::object(), std::move(loaded->snapshot)};
  if (const json::value* disabled = loaded->document.if_contains("disabled")) {
    // Refused rather than read as empty, since the next write would replace the whole store and
    // lose what is there. A store without the member is simply empty.
    if (!disabled->is_object()) {
      return std::unexpected("Disabled-servers store is corrupted (\"disabled\" is not an object)");
    }
    store.servers = disabled->get_object();
  }
  return store;
}

std::expected<void, std::string> write_disabled_store(const DisabledStore& store) {
  // The program's own file: written whole, in the house format.
  FileSnapshot whole = store.snapshot;
  whole.source_text.reset();
  // Only these two members are written, so anything else in the file is dropped. No backups folder
  // is passed, so no copy is made.
  return write_json_atomically(whole, json::object{{"version", 1}, {"disabled", store.servers}});
}

// Gives both places or an error, with the client's file tried first.
std::expected<ServerPlaces, std::string> load_server_places(const ResolvedTarget& target) {
  auto file = load_client_file(target);
  if (!file) return std::unexpected(file.error());
  auto store = load_disabled_store(target.disabled_store_path);
  if (!store) return std::unexpected(store.error());
  return ServerPlaces{std::move(*file), std::move(*store)};
}

}  // namespace config
