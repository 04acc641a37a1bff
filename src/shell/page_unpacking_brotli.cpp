/*
 * Unpacks Brotli-compressed page files into a buffer of the size the table gives.
 */
#include <brotli/decode.h>

#include "shell/page_unpacking.h"

namespace shell {

std::optional<std::string> unpack_page_file(const PageFile& file) {
  std::string bytes(file.size, '\0');
  // In, the room available; out, the bytes written. A shorter result is rejected too.
  std::size_t decoded = bytes.size();
  if (BrotliDecoderDecompress(file.compressed_size, file.compressed, &decoded,
                              reinterpret_cast<uint8_t*>(bytes.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != file.size) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace shell
