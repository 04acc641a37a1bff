#include "platform/files.h"

#include <cstring>

#include "platform/windows/wide.h"

namespace platform {

std::expected<std::optional<FileBytes>, std::string> read_file(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<FileBytes>();
    return std::unexpected(windows::error_text(code));
  }
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  FileBytes bytes(static_cast<std::size_t>(size.QuadPart) + 4096);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.capacity()) {
      FileBytes larger(bytes.capacity() * 2);
      std::memcpy(larger.data(), bytes.data(), filled);
      bytes = std::move(larger);
    }
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.capacity() - filled, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + filled, want, &got, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(file);
      return std::unexpected(windows::error_text(code));
    }
    if (got == 0) break;
    filled += got;
  }
  CloseHandle(file);
  bytes.set_size(filled);
  return std::optional<FileBytes>(std::move(bytes));
}

}  // namespace platform
