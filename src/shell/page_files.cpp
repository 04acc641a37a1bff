/*
 * Finds a request path in the embedded table and unpacks the match on each call.
 */
#include "shell/page_files.h"

#include "shell/page_unpacking.h"

namespace shell {

std::optional<ServedFile> serve_page_file(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const PageFile* file = page_files(); file->path; ++file) {
    if (path != file->path) continue;
    auto bytes = unpack_page_file(*file);
    // A file that fails to unpack looks the same to callers as an unknown path.
    if (!bytes) return std::nullopt;
    return ServedFile{file->mime_type, std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace shell
