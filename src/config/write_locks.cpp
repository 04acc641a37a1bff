#include "config/write_locks.h"

#include <algorithm>
#include <map>
#include <memory>

namespace config {
namespace {

std::mutex& lock_of(const std::filesystem::path& path) {
  static std::mutex registry_guard;
  static std::map<std::filesystem::path, std::unique_ptr<std::mutex>> registry;
  std::lock_guard guard(registry_guard);
  auto& lock = registry[path];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

}  // namespace

FileLocks::FileLocks(std::vector<std::filesystem::path> paths) {
  for (auto& path : paths) path = std::filesystem::absolute(path).lexically_normal();
  std::ranges::sort(paths);
  auto duplicates = std::ranges::unique(paths);
  paths.erase(duplicates.begin(), duplicates.end());
  for (const auto& path : paths) held_.emplace_back(lock_of(path));
}

FileLocks lock_target_files(const ResolvedTarget& target) {
  std::vector<std::filesystem::path> files{target.config_path, target.disabled_store_path};
  if (target.native_disable) files.push_back(target.native_disable->file);
  return FileLocks(std::move(files));
}

}  // namespace config
