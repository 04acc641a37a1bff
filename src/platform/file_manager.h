#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// Shows the item in the desktop's file manager, selected in its folder where the file manager
// can do that; otherwise opens the folder that contains it. Fails with the platform's description.
std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& item);

// The file manager's name as the user knows it ("File Explorer", "Files").
std::string file_manager_name();

}  // namespace platform
