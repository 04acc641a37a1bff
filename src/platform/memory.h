#pragma once
// Blocks of memory whose pages are mapped when allocated. On some virtual machines the
// first touch of each fresh page costs more than filling it, so the large buffers behind
// a read file or a parsed document are taken this way, in one go.
#include <cstddef>

namespace platform {

// Nothing (nullptr) when the system refuses.
void* allocate_mapped_block(std::size_t size);

void free_mapped_block(void* block, std::size_t size);

}  // namespace platform
