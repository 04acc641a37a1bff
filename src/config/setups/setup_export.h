#pragma once
// Export: the chosen servers of every app into one setup file (see docs/setup-file.md): each
// server in the common shape with each app's own entry, which apps and projects have it and
// whether it is on there, the server sets that name it and where it came from in the registry.
// No secret is written: each becomes a named placeholder.
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace config {

struct ExportRequest {
  std::vector<std::string> servers;  // names, as the overview groups them; empty: every server
  std::filesystem::path project_base;  // projects below it are written relative to it
};

struct RegistryOrigin {
  std::string server;
  std::string version;
  std::string choice;  // the package or remote chosen: "package:N" or "remote:N"
};

// Where a client key's server came from in the registry, when it came from there.
using OriginLookup = std::function<std::optional<RegistryOrigin>(std::string_view client_key, std::string_view name)>;

// The setup file's document, from the settings (consent, sets) and every app Morvane may read.
std::expected<boost::json::object, std::string> export_setup(const boost::json::object& settings,
                                                             const ExportRequest& request, const OriginLookup& origin_of);

// Writes the document to the file through the one write path.
std::expected<void, std::string> write_setup_file(const std::filesystem::path& path, const boost::json::object& setup);

}  // namespace config
