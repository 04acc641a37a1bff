#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string describe_errno(int code) { return std::strerror(code); }

}  // namespace

std::expected<std::optional<FileBytes>, std::string> read_file(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::optional<FileBytes>();
    return std::unexpected(describe_errno(errno));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return std::unexpected(describe_errno(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(describe_errno(EISDIR));
  // Room for the reported size and a little more: a file that grows meanwhile is read again, larger.
  std::size_t expected_size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
  FileBytes bytes(expected_size + 4096);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.capacity()) {
      FileBytes larger(bytes.capacity() * 2);
      std::memcpy(larger.data(), bytes.data(), filled);
      bytes = std::move(larger);
    }
    ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.capacity() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(describe_errno(errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.set_size(filled);
  return std::optional<FileBytes>(std::move(bytes));
}

}  // namespace platform
