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

std::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(describe_errno(errno));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return std::unexpected(describe_errno(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(describe_errno(EISDIR));
  // Read the size the file reports, then on until the end: the file may grow meanwhile.
  std::string bytes(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0), '\0');
  std::size_t filled = 0;
  char probe[65536];
  while (true) {
    bool into_bytes = filled < bytes.size();
    char* target = into_bytes ? bytes.data() + filled : probe;
    std::size_t room = into_bytes ? bytes.size() - filled : sizeof probe;
    ssize_t got = ::read(file.fd, target, room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(describe_errno(errno));
    if (got == 0) break;
    if (into_bytes) {
      filled += static_cast<std::size_t>(got);
    } else {
      bytes.append(probe, static_cast<std::size_t>(got));
      filled = bytes.size();
    }
  }
  bytes.resize(filled);
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace platform
