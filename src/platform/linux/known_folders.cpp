#include "platform/known_folders.h"

#include "platform/environment.h"

namespace platform {
namespace {

std::expected<std::filesystem::path, std::string> home() {
  auto value = environment_variable("HOME");
  if (!value || value->empty()) return std::unexpected("The home folder is unknown: HOME is not set");
  return std::filesystem::path(*value);
}

// An XDG base folder: the variable when it holds an absolute path, else HOME joined with the default.
std::expected<std::filesystem::path, std::string> xdg_folder(const char* variable, const char* fallback) {
  auto value = environment_variable(variable);
  if (value && !value->empty() && value->front() == '/') return std::filesystem::path(*value);
  auto base = home();
  if (!base) return base;
  return *base / fallback;
}

}  // namespace

std::expected<std::filesystem::path, std::string> roaming_app_data() {
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::expected<std::filesystem::path, std::string> profile_folder() { return home(); }

std::expected<std::filesystem::path, std::string> local_app_data() {
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

bool uses_windows_folders() { return false; }

char path_list_separator() { return ':'; }

std::string_view path_separator() { return "/"; }

bool is_absolute_folder_text(std::string_view folder) { return !folder.empty() && folder.front() == '/'; }

}  // namespace platform
