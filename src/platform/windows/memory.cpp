#include "platform/memory.h"

#include <windows.h>

namespace platform {

void* allocate_mapped_block(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_mapped_block(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace platform
