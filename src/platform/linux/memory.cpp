#include "platform/memory.h"

#include <sys/mman.h>

namespace platform {

void* allocate_mapped_block(std::size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void free_mapped_block(void* block, std::size_t size) { munmap(block, size); }

}  // namespace platform
