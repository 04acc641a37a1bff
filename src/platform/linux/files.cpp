#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/linux/mapped_files.h"

namespace platform {
namespace {

constexpr mode_t private_file = 0600;
constexpr mode_t private_folder = 0700;
// Smaller files are copied: mapping them saves little and each mapping holds a guarded slot.
constexpr std::size_t smallest_mapped_file = std::size_t(1) << 20;

struct Fd {
  int fd = -1;
  explicit Fd(int descriptor) : fd(descriptor) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::unexpected<std::string> failure(int code = errno) { return std::unexpected(std::string(std::strerror(code))); }

FileStamp stamp_of(const struct stat& info) {
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                   static_cast<std::uint32_t>(info.st_mode & 07777)};
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return failure();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::unexpected<std::string> not_regular(const std::filesystem::path& path) {
  return std::unexpected(path.string() + " is not a regular file");
}

std::unexpected<std::string> too_large(const std::filesystem::path& path) {
  return std::unexpected(path.string() + " is larger than " + std::to_string(most_read_bytes >> 30) + " GB");
}

// Opens a file for reading only if it is a regular file: a link to a device or a pipe would
// block or never end. The descriptor is -1 when the file does not exist.
std::expected<Fd, std::string> open_regular(const std::filesystem::path& path, struct stat& info) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fd(-1);
    return failure();
  }
  if (::fstat(file.fd, &info) != 0) return failure();
  if (S_ISDIR(info.st_mode)) return failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return not_regular(path);
  ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  return Fd(std::exchange(file.fd, -1));
}

void flush_folder(const std::filesystem::path& folder) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
}

}  // namespace

std::expected<std::optional<FileBytes>, std::string> read_file(const std::filesystem::path& path) {
  struct stat info {};
  auto opened = open_regular(path, info);
  if (!opened) return std::unexpected(opened.error());
  const Fd& file = *opened;
  if (file.fd < 0) return std::optional<FileBytes>();
  if (static_cast<std::uint64_t>(info.st_size) > most_read_bytes) return too_large(path);
  std::size_t expected_size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
  if (expected_size >= smallest_mapped_file) {
    if (char* block = linux_files::map_file(file.fd, expected_size)) {
      FileBytes bytes(block, expected_size, linux_files::unmap_file, linux_files::mapping_intact);
      bytes.set_stamp(stamp_of(info));
      return std::optional<FileBytes>(std::move(bytes));
    }
  }
  // Room for the reported size and a little more: a file that grows meanwhile is read on, larger.
  FileBytes bytes(expected_size + 4096);
  bytes.set_stamp(stamp_of(info));
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.capacity()) {
      FileBytes larger(bytes.capacity() * 2);
      std::memcpy(larger.data(), bytes.data(), filled);
      larger.set_stamp(bytes.stamp());
      bytes = std::move(larger);
    }
    ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.capacity() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure();
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled > most_read_bytes) return too_large(path);
  }
  bytes.set_size(filled);
  return std::optional<FileBytes>(std::move(bytes));
}

std::expected<std::optional<std::string>, std::string> read_file_tail(const std::filesystem::path& path,
                                                                      std::uint64_t limit) {
  struct stat info {};
  auto opened = open_regular(path, info);
  if (!opened) return std::unexpected(opened.error());
  const Fd& file = *opened;
  if (file.fd < 0) return std::optional<std::string>();
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  off_t start = static_cast<off_t>(size > limit ? size - limit : 0);
  std::string tail(static_cast<std::size_t>(std::min(size, limit)), '\0');
  std::size_t filled = 0;
  while (filled < tail.size()) {
    ssize_t got = ::pread(file.fd, tail.data() + filled, tail.size() - filled, start + static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure();
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  tail.resize(filled);
  return std::optional<std::string>(std::move(tail));
}

std::expected<std::optional<FileStamp>, std::string> file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::optional<FileStamp>();
    return failure();
  }
  return stamp_of(info);
}

std::expected<void, std::string> create_folders(const std::filesystem::path& folder, Access access) {
  if (folder.empty()) return {};
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? std::expected<void, std::string>() : failure(ENOTDIR);
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (auto parent = create_folders(folder.parent_path(), access); !parent) return parent;
  }
  mode_t mode = access == Access::shared ? 0777 : private_folder;
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return failure();
  return {};
}

std::expected<void, std::string> create_private_folders(const std::filesystem::path& folder) {
  return create_folders(folder, Access::private_to_user);
}

std::expected<FileWriter, std::string> FileWriter::create(const std::filesystem::path& path,
                                                          std::optional<std::uint32_t> permissions, Access access) {
  // A shared file is created 0666 less the umask, as any program's new file is.
  mode_t mode = access == Access::shared ? 0666 : private_file;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return failure();
  FileWriter writer(fd);
  if (permissions || access == Access::private_to_user) {
    if (::fchmod(fd, permissions.value_or(private_file)) != 0) return failure();
  }
  return writer;
}

FileWriter::FileWriter(FileWriter&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      source_(std::exchange(other.source_, -1)),
      source_path_(std::move(other.source_path_)) {}

FileWriter::~FileWriter() { close(); }

void FileWriter::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  if (source_ >= 0) ::close(static_cast<int>(source_));
  handle_ = -1;
  source_ = -1;
}

std::expected<void, std::string> FileWriter::write(std::string_view bytes) {
  return write_all(static_cast<int>(handle_), bytes);
}

std::expected<void, std::string> FileWriter::write_from(const std::filesystem::path& source, std::uint64_t offset,
                                                        std::string_view bytes) {
  if (source_ < 0 || source_path_ != source) {
    if (source_ >= 0) ::close(static_cast<int>(source_));
    source_ = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    source_path_ = source;
  }
  off_t from = static_cast<off_t>(offset);
  std::size_t copied = 0;
  while (source_ >= 0 && copied < bytes.size()) {
    ssize_t got = ::copy_file_range(static_cast<int>(source_), &from, static_cast<int>(handle_), nullptr,
                                    bytes.size() - copied, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // no copying between these files, or the source is shorter now
    copied += static_cast<std::size_t>(got);
  }
  return write_all(static_cast<int>(handle_), bytes.substr(copied));
}

void FileWriter::start_flush() { ::sync_file_range(static_cast<int>(handle_), 0, 0, SYNC_FILE_RANGE_WRITE); }

std::expected<void, std::string> FileWriter::finish() {
  if (source_ >= 0) ::close(static_cast<int>(std::exchange(source_, -1)));
  int fd = static_cast<int>(std::exchange(handle_, -1));
  if (::fsync(fd) != 0) {
    int code = errno;
    ::close(fd);
    return failure(code);
  }
  if (::close(fd) != 0) return failure();
  return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return failure();
  flush_folder(to.parent_path());
  return {};
}

std::expected<void, std::string> copy_file_privately(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.fd < 0) return failure();
  struct stat info {};
  if (::fstat(source.fd, &info) != 0) return failure();
  Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, private_file));
  if (target.fd < 0) return failure();
  // A copy that failed part way is removed, never left looking like a whole one.
  auto fail = [&](int code) {
    ::unlink(to.c_str());
    return failure(code);
  };
  if (::fchmod(target.fd, private_file) != 0) return fail(errno);
  while (true) {
    ssize_t copied = ::sendfile(target.fd, source.fd, nullptr, 1 << 30);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0) return fail(errno);
    if (copied == 0) break;
  }
  if (::fsync(target.fd) != 0) return fail(errno);
  return {};
}

std::expected<ProcessLock, std::string> ProcessLock::acquire(const std::filesystem::path& lock_file) {
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, private_file);
  if (fd < 0) return failure();
  ProcessLock lock(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return failure();
  }
  return lock;
}

ProcessLock::ProcessLock(ProcessLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

// Closing the descriptor lets go of the lock.
ProcessLock::~ProcessLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

std::optional<std::chrono::system_clock::time_point> modified_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

bool set_modified_at(const std::filesystem::path& path, std::chrono::system_clock::time_point when) {
  auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  struct timespec times[2] = {{0, UTIME_OMIT}, {}};
  times[1].tv_sec = static_cast<time_t>(since.count() / 1000000000);
  times[1].tv_nsec = static_cast<long>(since.count() % 1000000000);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace platform
