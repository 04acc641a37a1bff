#include "config/writes/app_data.h"

#include "config/formats/documents.h"
#include "config/writes/write_locks.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/known_folders.h"

namespace config {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

constexpr std::string_view earlier_identifier = "com.quindle.app";

// Copies what the destination lacks; the first failure stops the copy.
bool copy_missing_entries(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return false;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / it->path().filename();
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      if (!copy_missing_entries(it->path(), target)) return false;
      continue;
    }
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    fs::copy_file(it->path(), target, fs::copy_options::none, ec);
    if (ec) return false;
  }
  return !ec;
}

}  // namespace

fs::path settings_path(const fs::path& data_dir) { return data_dir / "settings.json"; }

namespace {

// Keeps a settings file the program can't parse beside itself before a write replaces it.
std::expected<void, std::string> set_aside(const fs::path& file) {
  fs::path aside = file;
  aside += ".unreadable-" + platform::local_timestamp(std::chrono::system_clock::now());
  if (auto copied = platform::copy_file_privately(file, aside); !copied) {
    return std::unexpected("The settings file can't be read and could not be set aside: " + copied.error());
  }
  return {};
}

std::expected<LoadedDocument, std::string> load_app_settings(const fs::path& data_dir) {
  const fs::path file = settings_path(data_dir);
  auto bytes = platform::read_file(file);
  if (!bytes) return std::unexpected(std::string(label::settings_file) + " could not be read: " + bytes.error());
  auto document = parse_config_text(bytes->has_value() ? std::optional((*bytes)->view()) : std::nullopt,
                                    label::settings_file);
  if (!document) {
    if (auto kept = set_aside(file); !kept) return std::unexpected(kept.error());
    document = json::object();
  }
  return LoadedDocument{std::move(*document), snapshot_of(file, *bytes)};
}

}  // namespace

std::expected<void, std::string> change_app_settings(const fs::path& data_dir,
                                                     const std::function<void(json::object&)>& change) {
  return with_locked_files({settings_path(data_dir)}, [&]() -> std::expected<void, std::string> {
    auto settings = load_app_settings(data_dir);
    if (!settings) return std::unexpected(settings.error());
    change(settings->document);
    return write_json_atomically(settings->snapshot, settings->document);
  });
}

json::object read_app_settings(const fs::path& data_dir) {
  auto settings = read_config_document(settings_path(data_dir), label::settings_file);
  return settings ? std::move(*settings) : json::object();
}

bool has_access(const json::object& settings, std::string_view store_key) {
  const json::value* access = settings.if_contains("access");
  if (access == nullptr || !access->is_object()) return false;
  const json::value* allowed = access->get_object().if_contains(store_key);
  return allowed != nullptr && allowed->is_bool() && allowed->get_bool();
}

void migrate_earlier_data_folder() {
  auto data = app_data_dir();
  if (!data) return;
  const fs::path earlier = data->parent_path() / std::string(earlier_identifier);
  std::error_code ec;
  if (!fs::is_directory(earlier, ec) || fs::exists(fs::symlink_status(settings_path(*data), ec))) return;
  copy_missing_entries(earlier, *data);
}

}  // namespace config
