#include "platform/files.h"

#include <new>

#include "platform/memory.h"

namespace platform {
namespace {

void release_block(char* block, std::size_t size) { free_mapped_block(block, size); }

}  // namespace

FileBytes::FileBytes(std::size_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity),
      data_(static_cast<char*>(allocate_mapped_block(capacity_)), Release{capacity_, release_block}) {
  if (!data_) throw std::bad_alloc();
}

FileBytes::FileBytes(char* block, std::size_t size, void (*release)(char*, std::size_t), bool (*intact)(const char*))
    : capacity_(size), size_(size), intact_(intact), data_(block, Release{size, release}) {}

}  // namespace platform
