#include "platform/files.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/windows/wide.h"

namespace platform {
namespace {

struct Handle {
  HANDLE handle;
  explicit Handle(HANDLE h) : handle(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

std::unexpected<std::string> failure(DWORD code = GetLastError()) {
  return std::unexpected(windows::error_text(code));
}

// Windows answers "access denied" when a folder is opened as a file: say what it is instead.
std::unexpected<std::string> open_failure(const std::filesystem::path& path, DWORD code) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (code == ERROR_ACCESS_DENIED && folder) return std::unexpected(std::string("Is a folder"));
  return failure(code);
}

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Another program (an editor, a virus scanner) may hold the file open for a moment.
bool is_transient(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// Only files on disk are read: a console or a pipe would block or never end.
std::optional<std::string> refuse_special(HANDLE handle, const std::filesystem::path& path) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return windows::to_utf8(path.wstring()) + " is not a regular file";
  return std::nullopt;
}

FileStamp stamp_of(std::uint64_t size, FILETIME written) {
  std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  return FileStamp{size, ticks * 100, 0};
}

}  // namespace

std::expected<std::optional<FileBytes>, std::string> read_file(const std::filesystem::path& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.handle == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (is_missing(code)) return std::optional<FileBytes>();
    return open_failure(path, code);
  }
  if (auto refused = refuse_special(file.handle, path)) return std::unexpected(*refused);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.handle, &info)) return failure();
  std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > most_read_bytes) return std::unexpected(windows::to_utf8(path.wstring()) + " is larger than 1 GB");
  FileBytes bytes(static_cast<std::size_t>(size) + 4096);
  bytes.set_stamp(stamp_of(size, info.ftLastWriteTime));
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.capacity()) {
      FileBytes larger(bytes.capacity() * 2);
      std::memcpy(larger.data(), bytes.data(), filled);
      larger.set_stamp(bytes.stamp());
      bytes = std::move(larger);
    }
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.capacity() - filled, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file.handle, bytes.data() + filled, want, &got, nullptr)) return failure();
    if (got == 0) break;
    filled += got;
  }
  bytes.set_size(filled);
  return std::optional<FileBytes>(std::move(bytes));
}

std::expected<std::optional<std::string>, std::string> read_file_tail(const std::filesystem::path& path,
                                                                      std::uint64_t limit) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.handle == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (is_missing(code)) return std::optional<std::string>();
    return open_failure(path, code);
  }
  if (auto refused = refuse_special(file.handle, path)) return std::unexpected(*refused);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.handle, &size)) return failure();
  std::uint64_t total = static_cast<std::uint64_t>(size.QuadPart);
  LARGE_INTEGER start{};
  start.QuadPart = static_cast<LONGLONG>(total > limit ? total - limit : 0);
  if (!SetFilePointerEx(file.handle, start, nullptr, FILE_BEGIN)) return failure();
  std::string tail(static_cast<std::size_t>(std::min(total, limit)), '\0');
  std::size_t filled = 0;
  while (filled < tail.size()) {
    DWORD got = 0;
    if (!ReadFile(file.handle, tail.data() + filled, static_cast<DWORD>(tail.size() - filled), &got, nullptr)) {
      return failure();
    }
    if (got == 0) break;
    filled += got;
  }
  tail.resize(filled);
  return std::optional<std::string>(std::move(tail));
}

std::expected<std::optional<FileStamp>, std::string> file_stamp(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    DWORD code = GetLastError();
    if (is_missing(code)) return std::optional<FileStamp>();
    return failure(code);
  }
  std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return stamp_of(size, data.ftLastWriteTime);
}

// Folders on Windows take their access from the folder above them, whatever is asked.
std::expected<void, std::string> create_folders(const std::filesystem::path& folder, Access) {
  return create_private_folders(folder);
}

std::expected<void, std::string> create_private_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::expected<FileWriter, std::string> FileWriter::create(const std::filesystem::path& path,
                                                          std::optional<std::uint32_t>, Access) {
  // Shared for deletion so the file can be renamed while still open.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return open_failure(path, GetLastError());
  return FileWriter(reinterpret_cast<std::intptr_t>(handle));
}

FileWriter::FileWriter(FileWriter&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))) {}

FileWriter::~FileWriter() { close(); }

void FileWriter::close() {
  HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)));
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

std::expected<void, std::string> FileWriter::write(std::string_view bytes) {
  HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return failure();
    bytes.remove_prefix(written);
  }
  return {};
}

// The bytes are in memory already, read whole: writing them is the quickest copy here.
std::expected<void, std::string> FileWriter::write_from(const std::filesystem::path&, std::uint64_t,
                                                        std::string_view bytes) {
  return write(bytes);
}

// Windows has no flush that starts without waiting; finish does all of it.
void FileWriter::start_flush() {}

std::expected<void, std::string> FileWriter::finish() {
  HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  if (!FlushFileBuffers(handle)) {
    DWORD code = GetLastError();
    close();
    return failure(code);
  }
  close();
  return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (true) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    DWORD code = GetLastError();
    if (!is_transient(code) || std::chrono::steady_clock::now() >= deadline) return failure(code);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::expected<void, std::string> copy_file_privately(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    DWORD code = GetLastError();
    DeleteFileW(to.c_str());
    return failure(code);
  }
  return {};
}

std::expected<ProcessLock, std::string> ProcessLock::acquire(const std::filesystem::path& lock_file) {
  HANDLE handle = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failure();
  ProcessLock lock(reinterpret_cast<std::intptr_t>(handle));
  OVERLAPPED whole_file{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole_file)) return failure();
  return lock;
}

ProcessLock::ProcessLock(ProcessLock&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))) {}

// Closing the handle lets go of the lock.
ProcessLock::~ProcessLock() {
  HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

std::uint64_t process_id() { return GetCurrentProcessId(); }

namespace {

// FILETIME counts 100 ns from 1601; the system clock counts from 1970.
constexpr std::int64_t filetime_at_1970 = 116444736000000000;

std::chrono::system_clock::time_point from_filetime(FILETIME time) {
  std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds((ticks - filetime_at_1970) * 100)));
}

FILETIME to_filetime(std::chrono::system_clock::time_point when) {
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count() / 100 + filetime_at_1970;
  return FILETIME{static_cast<DWORD>(ticks & 0xffffffff), static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> modified_at(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return from_filetime(data.ftLastWriteTime);
}

bool set_modified_at(const std::filesystem::path& path, std::chrono::system_clock::time_point when) {
  // A folder opens only with backup semantics.
  HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME time = to_filetime(when);
  bool done = SetFileTime(handle, nullptr, nullptr, &time);
  CloseHandle(handle);
  return done;
}

}  // namespace platform
