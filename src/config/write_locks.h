#pragma once
// Commands of one process that change the same files take turns: each holds the locks of
// the files it may write for the whole of its read-change-write, so none of them works from
// a read another has made stale. Locks are taken in path order, so two commands never wait
// for each other.
#include <filesystem>
#include <mutex>
#include <vector>

#include "config/target.h"

namespace config {

class FileLocks {
 public:
  explicit FileLocks(std::vector<std::filesystem::path> paths);
  FileLocks(const FileLocks&) = delete;
  FileLocks& operator=(const FileLocks&) = delete;

 private:
  std::vector<std::unique_lock<std::mutex>> held_;
};

// The locks of every file a server change of the target may write.
FileLocks lock_target_files(const ResolvedTarget& target);

}  // namespace config
