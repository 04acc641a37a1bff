#include "platform/files.h"

#include <new>

#include "platform/memory.h"

namespace platform {

FileBytes::FileBytes(std::size_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity),
      data_(static_cast<char*>(allocate_mapped_block(capacity_)), Release{capacity_}) {
  if (!data_) throw std::bad_alloc();
}

void FileBytes::Release::operator()(char* block) const { free_mapped_block(block, capacity); }

}  // namespace platform
