#include "platform/files.h"

#include <new>

#include "platform/memory.h"

namespace platform {
namespace {

// A small file is read into the heap, whose pages are mostly in place already; a large one into
// a block mapped in one go (see memory.h). Mapping and unmapping a block for each of a dozen small
// files costs more than reading them.
constexpr std::size_t largest_on_heap = 64 * 1024;

void release_block(char* block, std::size_t size) { free_mapped_block(block, size); }

void release_heap(char* block, std::size_t) { ::operator delete(block); }

char* allocate(std::size_t capacity) {
  if (capacity <= largest_on_heap) return static_cast<char*>(::operator new(capacity));
  return static_cast<char*>(allocate_mapped_block(capacity));
}

}  // namespace

FileBytes::FileBytes(std::size_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity),
      data_(allocate(capacity_), Release{capacity_, capacity_ <= largest_on_heap ? release_heap : release_block}) {
  if (!data_) throw std::bad_alloc();
}

FileBytes::FileBytes(char* block, std::size_t size, void (*release)(char*, std::size_t), bool (*intact)(const char*))
    : capacity_(size), size_(size), intact_(intact), data_(block, Release{size, release}) {}

}  // namespace platform
