#pragma once
// The page's files, built into the executable (compressed where the platform can unpack them).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct PageFile {
  const char* path;  // "/index.html", "/assets/…", "/brand/…"
  const char* mime_type;
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;
};

// The table of embedded files, ended by an entry whose path is null.
const PageFile* page_files();

struct ServedFile {
  std::string mime_type;
  std::string bytes;
};

// The file served at a request path ("/" is "/index.html"); nothing for any other path.
std::optional<ServedFile> serve_page_file(std::string_view path);

}  // namespace shell
