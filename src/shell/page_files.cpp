#include "shell/page_files.h"

#include <brotli/decode.h>

namespace shell {

std::optional<ServedFile> serve_page_file(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const PageFile* file = page_files(); file->path; ++file) {
    if (path != file->path) continue;
    ServedFile served{file->mime_type, std::string(file->size, '\0')};
    std::size_t decoded = served.bytes.size();
    if (BrotliDecoderDecompress(file->compressed_size, file->compressed, &decoded,
                                reinterpret_cast<uint8_t*>(served.bytes.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != file->size) {
      return std::nullopt;
    }
    return served;
  }
  return std::nullopt;
}

}  // namespace shell
