#include "platform/file_manager.h"

// windows.h (through wide.h) must come before shlobj.h.
#include "platform/windows/wide.h"

#include <shlobj.h>

namespace platform {
namespace {

// The item itself, or the nearest folder above it that exists.
std::filesystem::path nearest_existing(std::filesystem::path item) {
  std::error_code ec;
  while (!std::filesystem::exists(item, ec) && item.has_relative_path()) item = item.parent_path();
  return item;
}

}  // namespace

// The shell is asked to open the folder with the item selected and answers at once. Starting
// explorer with /select and waiting for it can wait without end: when no shell is running,
// that explorer becomes the shell and stays.
std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& item) {
  HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  PIDLIST_ABSOLUTE shown = ILCreateFromPathW(nearest_existing(item).c_str());
  HRESULT result = shown ? SHOpenFolderAndSelectItems(shown, 0, nullptr, 0) : E_FAIL;
  if (shown) ILFree(shown);
  if (SUCCEEDED(initialized)) CoUninitialize();
  if (FAILED(result)) return std::unexpected(windows::error_text(static_cast<DWORD>(result)));
  return {};
}

std::string file_manager_name() { return "File Explorer"; }

}  // namespace platform
