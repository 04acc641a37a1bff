#pragma once
// Commands that change the same files take turns, in this process and across processes (the
// window and `morvane call`, or two windows): each holds the locks of the files it may write
// for the whole of its read-change-write, so none of them works from a read another has made
// stale. Locks are taken in path order, so two commands never wait for each other. They are
// held only while a command works, never while it waits for the user.
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "config/writes/safe_write.h"
#include "platform/files.h"

namespace config {

class FileLocks {
 public:
  FileLocks() = default;
  FileLocks(FileLocks&&) = default;
  FileLocks& operator=(FileLocks&&) = default;

 private:
  friend std::expected<FileLocks, std::string> lock_files(std::vector<std::filesystem::path> paths);
  std::vector<std::unique_lock<std::mutex>> in_process_;
  std::vector<platform::ProcessLock> across_processes_;
};

// Waits for and takes the locks of the files (the files a link names count as the same file).
// Fails with "Could not lock {file}: …" when the lock file in the data folder can't be made.
std::expected<FileLocks, std::string> lock_files(std::vector<std::filesystem::path> paths);

// Runs a read-change-write attempt holding the files' locks, from fresh reads while another
// program changes a file meanwhile (with_fresh_reads).
template <typename Attempt>
auto with_locked_files(std::vector<std::filesystem::path> files, Attempt attempt) -> decltype(attempt()) {
  auto locks = lock_files(std::move(files));
  if (!locks) return std::unexpected(std::move(locks.error()));
  return with_fresh_reads(attempt);
}

}  // namespace config
