#pragma once
// The files a server change reads and writes: the client's file with its servers object, and
// the application's disabled-servers store, each with what is needed to write it back safely.
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <string>

#include "config/safe_write.h"
#include "config/target.h"

namespace config {

struct ClientFile {
  LoadedDocument loaded;
  boost::json::object servers;  // a copy of the servers object at the target's servers_path
};

// Reads the target's configuration file ("Config file") and takes its servers object.
std::expected<ClientFile, std::string> load_client_file(const ResolvedTarget& target);

// Backs the target's own file up and writes it; a project's file is not written through a link
// that leads out of the project.
std::expected<void, std::string> write_target_file(const ResolvedTarget& target, const FileSnapshot& read,
                                                   const boost::json::object& document);

// Puts the servers object back at its path, backs the file up and writes it.
std::expected<void, std::string> write_servers(const ResolvedTarget& target, ClientFile& file);

struct DisabledStore {
  boost::json::object servers;  // name to entry, in switch-off order
  FileSnapshot snapshot;
};

// Reads a disabled-servers store; a missing or blank file is an empty store.
std::expected<DisabledStore, std::string> load_disabled_store(const std::filesystem::path& path);

// Writes {"version": 1, "disabled": servers}, without a backup.
std::expected<void, std::string> write_disabled_store(const DisabledStore& store);

// Both places a server of a store-mechanism target can be: the client's file and the store.
struct ServerPlaces {
  ClientFile file;
  DisabledStore store;
};

std::expected<ServerPlaces, std::string> load_server_places(const ResolvedTarget& target);

}  // namespace config
