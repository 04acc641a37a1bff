#include "platform/files.h"

#include "platform/windows/wide.h"

namespace platform {

std::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
    return std::unexpected(windows::error_text(code));
  }
  std::string bytes;
  char buffer[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(file);
      return std::unexpected(windows::error_text(code));
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace platform
