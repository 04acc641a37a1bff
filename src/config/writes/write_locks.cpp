#include "config/writes/write_locks.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include "config/writes/content_hash.h"
#include "config/writes/data_folder.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace fs = std::filesystem;

std::mutex& lock_of(const fs::path& path) {
  static std::mutex registry_guard;
  static std::map<fs::path, std::unique_ptr<std::mutex>> registry;
  std::lock_guard guard(registry_guard);
  auto& lock = registry[path];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

// The path with links followed, so a link and the file it names share one lock.
fs::path real_path_of(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::absolute(path, ec).lexically_normal() : real;
}

// One lock file per real path in the data folder: the client's own folder may be read-only or
// shared, and a lock file there would be one more file the client sees.
std::expected<fs::path, std::string> lock_file_of(const fs::path& real_path) {
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  const fs::path folder = *data / "locks";
  if (auto created = platform::create_private_folders(folder); !created) return std::unexpected(created.error());
  const auto& native = real_path.native();
  ContentHash hash;
  hash.update(std::string_view(reinterpret_cast<const char*>(native.data()), native.size() * sizeof(native[0])));
  char name[17] = {};
  std::to_chars(name, name + 16, hash.value(), 16);
  return folder / (std::string(name) + ".lock");
}

}  // namespace

std::expected<FileLocks, std::string> lock_files(std::vector<fs::path> paths) {
  for (auto& path : paths) path = real_path_of(path);
  std::ranges::sort(paths);
  auto duplicates = std::ranges::unique(paths);
  paths.erase(duplicates.begin(), duplicates.end());
  FileLocks locks;
  for (const auto& path : paths) {
    locks.in_process_.emplace_back(lock_of(path));
    auto lock_file = lock_file_of(path);
    auto lock = lock_file ? platform::ProcessLock::acquire(*lock_file)
                          : std::expected<platform::ProcessLock, std::string>(std::unexpected(lock_file.error()));
    if (!lock) return std::unexpected("Could not lock " + platform::path_to_utf8(path) + ": " + lock.error());
    locks.across_processes_.push_back(std::move(*lock));
  }
  return locks;
}

}  // namespace config
