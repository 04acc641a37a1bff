#include "config/writes/data_files.h"

#include "config/formats/documents.h"
#include "config/writes/safe_write.h"
#include "config/writes/write_locks.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace config {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

struct LoadedData {
  DataDocument data;
  FileSnapshot snapshot;
};

std::expected<LoadedData, std::string> load(const fs::path& file, std::string_view label) {
  auto bytes = platform::read_file(file);
  if (!bytes) return std::unexpected(std::string(label) + " could not be read: " + bytes.error());
  auto document = parse_config_text(bytes->has_value() ? std::optional((*bytes)->view()) : std::nullopt, label);
  LoadedData loaded{{}, snapshot_of(file, *bytes)};
  if (document) {
    loaded.data.document = std::move(*document);
  } else {
    loaded.data.damaged = document.error();
  }
  return loaded;
}

// Keeps a damaged file beside itself before a write replaces it, so nothing in it is lost.
std::expected<void, std::string> set_aside(const fs::path& file, std::string_view label) {
  fs::path aside = file;
  aside += ".unreadable-" + platform::local_timestamp(std::chrono::system_clock::now());
  if (auto copied = platform::copy_file_privately(file, aside); !copied) {
    return std::unexpected(std::string(label) + " is damaged and could not be set aside: " + copied.error());
  }
  return {};
}

}  // namespace

std::expected<DataDocument, std::string> read_data_document(const fs::path& file, std::string_view label) {
  auto loaded = load(file, label);
  if (!loaded) return std::unexpected(loaded.error());
  return std::move(loaded->data);
}

std::expected<void, std::string> change_data_document(const fs::path& file, std::string_view label,
                                                      const std::function<void(DataDocument&)>& change) {
  return with_locked_files({file}, [&]() -> std::expected<void, std::string> {
    auto loaded = load(file, label);
    if (!loaded) return std::unexpected(loaded.error());
    if (loaded->data.damaged) {
      if (auto kept = set_aside(file, label); !kept) return std::unexpected(kept.error());
    }
    change(loaded->data);
    return write_json_atomically(loaded->snapshot, loaded->data.document);
  });
}

}  // namespace config
