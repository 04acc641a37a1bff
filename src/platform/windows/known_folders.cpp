#include "platform/known_folders.h"

#include <shlobj.h>

#include <optional>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

// The test suites give each test a home of its own: with MORVANE_TEST_HOME set, Profile is that
// folder and the AppData folders lie inside it as on Windows. The known-folder service can't be
// pointed elsewhere per process (a profile folder can't be redirected at all), and many homes are
// in use side by side.
std::optional<std::filesystem::path> test_home() {
  auto home = environment_variable("MORVANE_TEST_HOME");
  if (!home || home->empty()) return std::nullopt;
  return path_from_utf8(*home);
}

std::expected<std::filesystem::path, std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  if (FAILED(result)) {
    CoTaskMemFree(raw);
    return std::unexpected(windows::error_text(static_cast<DWORD>(result)));
  }
  std::filesystem::path folder(raw);
  CoTaskMemFree(raw);
  return folder;
}

}  // namespace

std::expected<std::filesystem::path, std::string> roaming_app_data() {
  if (auto home = test_home()) return *home / "AppData" / "Roaming";
  return known_folder(FOLDERID_RoamingAppData);
}

std::expected<std::filesystem::path, std::string> profile_folder() {
  if (auto home = test_home()) return *home;
  return known_folder(FOLDERID_Profile);
}

std::expected<std::filesystem::path, std::string> local_app_data() {
  if (auto home = test_home()) return *home / "AppData" / "Local";
  return known_folder(FOLDERID_LocalAppData);
}

bool uses_windows_folders() { return true; }

char path_list_separator() { return ';'; }

std::string_view path_separator() { return "\\"; }

// A drive letter, a colon and a separator, or a UNC or device prefix.
bool is_absolute_folder_text(std::string_view folder) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  bool drive = folder.size() >= 3 && ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
               folder[1] == ':' && separator(folder[2]);
  bool unc_or_device = folder.size() >= 2 && separator(folder[0]) && separator(folder[1]);
  return drive || unc_or_device;
}

}  // namespace platform
