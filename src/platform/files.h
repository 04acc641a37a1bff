#pragma once
// File-system steps with the platform's own failure descriptions: whole-file reads, and the
// pieces of a durable replacement (private folders and files, flushes, replacing rename).
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The most any whole-file read takes: far above any real configuration file (Claude Code's
// settings file reaches hundreds of megabytes), far below what would exhaust memory.
inline constexpr std::uint64_t most_read_bytes = std::uint64_t(1) << 30;

// Every read below opens regular files only: a path that names a device, a pipe or a socket
// fails with "{path} is not a regular file", a folder with the system's "Is a directory".

// The last limit bytes of the file (all of it when shorter); nothing when it does not exist.
std::expected<std::optional<std::string>, std::string> read_file_tail(const std::filesystem::path& path,
                                                                      std::uint64_t limit);

// What tells one version of a file from another without reading it.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::uint32_t permissions = 0;  // POSIX mode bits; 0 where the platform has none
  bool operator==(const FileStamp&) const = default;
};

// The bytes of a file, held in one mapped block (large files are read without page-by-page faults).
class FileBytes {
 public:
  explicit FileBytes(std::size_t capacity);
  // Bytes the platform mapped itself (a file's own pages): released with release, and checked
  // with intact.
  FileBytes(char* block, std::size_t size, void (*release)(char*, std::size_t), bool (*intact)(const char*));
  std::string_view view() const { return {data_.get(), size_}; }
  // Whether the bytes are still all the file's: false when the file was cut short while its pages
  // were held, and what followed its new end now reads as zeros.
  bool intact() const { return !intact_ || intact_(data_.get()); }
  char* data() { return data_.get(); }
  std::size_t capacity() const { return capacity_; }
  void set_size(std::size_t size) { size_ = size; }
  // The file's stamp when its reading began.
  const FileStamp& stamp() const { return stamp_; }
  void set_stamp(const FileStamp& stamp) { stamp_ = stamp; }

 private:
  struct Release {
    std::size_t capacity;
    void (*release)(char*, std::size_t);
    void operator()(char* block) const { release(block, capacity); }
  };
  std::size_t capacity_;
  std::size_t size_ = 0;
  FileStamp stamp_;
  bool (*intact_)(const char*) = nullptr;
  std::unique_ptr<char, Release> data_;
};

// The file's bytes; nothing when it does not exist; else the platform's description of the
// failure, or "{path} is larger than 1 GB".
std::expected<std::optional<FileBytes>, std::string> read_file(const std::filesystem::path& path);

// The file's stamp; nothing when it does not exist.
std::expected<std::optional<FileStamp>, std::string> file_stamp(const std::filesystem::path& path);

// Who new files and folders are for: the user alone, or anyone the process umask allows.
enum class Access { private_to_user, shared };

// Creates the folder and its missing parents, readable by the user only.
std::expected<void, std::string> create_private_folders(const std::filesystem::path& folder);

// Creates the folder and its missing parents with the access given.
std::expected<void, std::string> create_folders(const std::filesystem::path& folder, Access access);

// A new file written in pieces and flushed to stable storage before it is closed. The file is
// created (or truncated) with the permissions given (POSIX), or else with the access given.
class FileWriter {
 public:
  static std::expected<FileWriter, std::string> create(const std::filesystem::path& path,
                                                       std::optional<std::uint32_t> permissions,
                                                       Access access = Access::private_to_user);
  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&&) = delete;
  ~FileWriter();

  std::expected<void, std::string> write(std::string_view bytes);
  // Writes bytes read from the file `source` at `offset`; where the system can, they are copied
  // file to file instead (several times quicker for the untouched bulk of a large file). Should
  // the source no longer hold them, what is written differs: the caller checks the source is
  // still as it read it before using what was written.
  std::expected<void, std::string> write_from(const std::filesystem::path& source, std::uint64_t offset,
                                              std::string_view bytes);
  // Starts putting what was written on stable storage without waiting for it, so that work done
  // meanwhile overlaps the flush that finish waits for.
  void start_flush();
  // Flushes to stable storage and closes.
  std::expected<void, std::string> finish();

 private:
  explicit FileWriter(std::intptr_t handle) : handle_(handle) {}
  void close();
  std::intptr_t handle_;
  std::intptr_t source_ = -1;  // the file write_from copies from, once opened
  std::filesystem::path source_path_;
};

// The modification time of a file or folder, to the platform's full precision (the standard
// library's reads whole seconds on Windows and can't set a folder's time there).
std::optional<std::chrono::system_clock::time_point> modified_at(const std::filesystem::path& path);
bool set_modified_at(const std::filesystem::path& path, std::chrono::system_clock::time_point when);

// Renames from onto to, replacing it, and flushes the folder so the rename survives a power cut.
std::expected<void, std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the file's content to a new (or replaced) file readable by the user only.
std::expected<void, std::string> copy_file_privately(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);

// An exclusive lock on a lock file that every process of this program respects, held from
// acquire until destruction; acquire waits while another holder has it. The lock file is
// created (readable by the user only) when missing and left in place afterwards.
class ProcessLock {
 public:
  static std::expected<ProcessLock, std::string> acquire(const std::filesystem::path& lock_file);
  ProcessLock(ProcessLock&& other) noexcept;
  ProcessLock& operator=(ProcessLock&&) = delete;
  ~ProcessLock();

 private:
  explicit ProcessLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// The id of this process, for temporary file names.
std::uint64_t process_id();

}  // namespace platform
