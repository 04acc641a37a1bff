#include "platform/paths.h"

#include "platform/windows/wide.h"

namespace platform {

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(windows::to_wide(utf8)); }

std::string path_to_utf8(const std::filesystem::path& path) { return windows::to_utf8(path.native()); }

bool path_is_valid_unicode(const std::filesystem::path& path) {
  return windows::to_utf8_strict(path.native()).has_value();
}

}  // namespace platform
