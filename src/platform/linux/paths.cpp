#include "platform/paths.h"

#include "platform/text.h"

namespace platform {

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string path_to_utf8(const std::filesystem::path& path) { return repaired_utf8(path.native()); }

bool path_is_valid_unicode(const std::filesystem::path& path) { return is_valid_utf8(path.native()); }

}  // namespace platform
