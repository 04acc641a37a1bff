#pragma once
// The files a server change reads and writes: the client's file with its servers object, and
// the application's disabled-servers store, each with what is needed to write it back safely.
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "config/apps/target.h"
#include "config/writes/safe_write.h"

namespace config {

struct ClientFile {
  LoadedDocument loaded;
  boost::json::object servers;  // a copy of the servers object at the target's servers_path
};

// Every file a server change of the target may write, for the locks taken while it works.
std::vector<std::filesystem::path> target_files(const ResolvedTarget& target);

// What a server command needs of the target's file: its servers, and the client's list of those
// switched off when the same file keeps it. The rest of the file (Claude Code's holds every
// project's history) is checked but not built, and a write keeps it as it is.
MemberPaths server_file_members(const ResolvedTarget& target);

// What to build of the file that holds the app's own list of switched-off names: the list, and
// the object that holds it when that is one level down (so that it is known whole when emptied).
MemberPaths native_list_members(const NativeDisable& native);

// Reads the target's configuration file ("Config file") and takes its servers object.
std::expected<ClientFile, std::string> load_client_file(const ResolvedTarget& target);

// Backs the target's own file up and writes it; a project's file is not written through a link
// that leads out of the project.
std::expected<void, std::string> write_target_file(const ResolvedTarget& target, const FileSnapshot& read,
                                                   const boost::json::object& document,
                                                   const MemberPlace* place = nullptr);

// Puts the servers object back at its path, backs the file up and writes it; a server switched
// back on that `place` describes goes back where it stood.
std::expected<void, std::string> write_servers(const ResolvedTarget& target, ClientFile& file,
                                               const MemberPlace* place = nullptr);

struct DisabledStore {
  boost::json::object servers;  // name to entry, in switch-off order
  // name to where the entry stood in the app's file and how it was written there:
  // {"text", "tail", "after"} as in MemberPlace
  boost::json::object places;
  FileSnapshot snapshot;
  // How many of the keys down to the app's own list of switched-off names Morvane added (the
  // list, and its holder): taken out again once the list is empty.
  std::size_t made_list_keys = 0;
};

// Reads a disabled-servers store; a missing or blank file is an empty store.
std::expected<DisabledStore, std::string> load_disabled_store(const std::filesystem::path& path);

// Writes {"version": 1, "disabled": servers, "places": places, "madeList": made_list_keys}, without a backup.
std::expected<void, std::string> write_disabled_store(const DisabledStore& store);

// Both places a server of a store-mechanism target can be: the client's file and the store.
struct ServerPlaces {
  ClientFile file;
  DisabledStore store;
};

std::expected<ServerPlaces, std::string> load_server_places(const ResolvedTarget& target);

// Notes in the store where the server stood in the file and how it was written, before it is taken out.
void remember_place(const ResolvedTarget& target, ServerPlaces& places, std::string_view name);

// Where the server switched back on stood, as the store noted it (and forgets it).
std::optional<MemberPlace> take_place(const ResolvedTarget& target, DisabledStore& store, std::string_view name);

}  // namespace config
