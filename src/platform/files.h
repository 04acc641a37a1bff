#pragma once
// Whole-file reads with the platform's own failure descriptions.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The file's bytes; nothing when it does not exist; else the platform's description of the failure.
std::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path);

}  // namespace platform
