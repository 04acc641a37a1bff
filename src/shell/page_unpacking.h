#pragma once
// How an embedded page file is stored: compressed with Brotli where the platform has it, as it
// is elsewhere. The build chooses the implementation.
#include <optional>
#include <string>

#include "shell/page_files.h"

namespace shell {

// The file's bytes, or nothing when they don't unpack to the size the table gives.
std::optional<std::string> unpack_page_file(const PageFile& file);

}  // namespace shell
