/*
 * Copies page files that are embedded uncompressed.
 */
#include "shell/page_unpacking.h"

namespace shell {

std::optional<std::string> unpack_page_file(const PageFile& file) {
  // Stored bytes need equal sizes; a mismatch yields nothing.
  if (file.compressed_size != file.size) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(file.compressed), file.size);
}

}  // namespace shell
