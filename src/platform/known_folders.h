#pragma once
// The user's standard folders. On Windows they come from the known-folder service;
// on Linux: Roaming AppData = $XDG_CONFIG_HOME (default ~/.config), Profile = $HOME,
// LocalAppData = $XDG_DATA_HOME (default ~/.local/share).
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// The roaming application-data folder, or the platform's description of why it is unknown.
std::expected<std::filesystem::path, std::string> roaming_app_data();

// The user's profile (home) folder, or the platform's description of why it is unknown.
std::expected<std::filesystem::path, std::string> profile_folder();

// The local (non-roaming) application-data folder.
std::expected<std::filesystem::path, std::string> local_app_data();

// Whether the apps' folders follow Windows' conventions (AppData) rather than the XDG ones: a few
// apps keep their files in different places on the two.
bool uses_windows_folders();

// The separator between the pieces of a PATH-like list: ':' on POSIX, ';' on Windows.
char path_list_separator();

// The separator between the components of a file path: "/" on POSIX, "\" on Windows.
std::string_view path_separator();

// Whether a project folder text is an absolute path on this platform.
bool is_absolute_folder_text(std::string_view folder);

}  // namespace platform
