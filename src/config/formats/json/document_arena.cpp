#include "config/formats/json/document_arena.h"

#include <boost/json/memory_resource.hpp>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "platform/memory.h"

namespace config {
namespace {

constexpr std::size_t first_block_size = 64 * 1024;
constexpr std::size_t largest_block_size = 8 * 1024 * 1024;

class Arena final : public boost::json::memory_resource {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() override {
    for (const Block& block : blocks_) {
      if (block.mapped) {
        platform::free_mapped_block(block.data, block.size);
      } else {
        ::operator delete(block.data);
      }
    }
  }

 private:
  struct Block {
    void* data;
    std::size_t size;
    bool mapped;
  };

  void* do_allocate(std::size_t size, std::size_t alignment) override {
    if (void* placed = std::align(alignment, size, next_, left_)) {
      next_ = static_cast<char*>(next_) + size;
      left_ -= size;
      return placed;
    }
    add_block(size + alignment);
    return do_allocate(size, alignment);
  }

  void do_deallocate(void*, std::size_t, std::size_t) override {}

  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

  // Blocks grow with the document up to a cap, so a small settings file costs one small block
  // and a huge one wastes at most a part of the last block. The first block comes from the
  // heap, where the pages of an arena dropped earlier are already mapped: a command that reads
  // a dozen small files maps and unmaps nothing for them.
  void add_block(std::size_t at_least) {
    std::size_t size = blocks_.empty() ? first_block_size : std::min(blocks_.back().size * 2, largest_block_size);
    size = std::max(size, at_least);
    const bool mapped = !blocks_.empty() || size > first_block_size;
    void* data = mapped ? platform::allocate_mapped_block(size) : ::operator new(size);
    if (data == nullptr) throw std::bad_alloc();
    blocks_.push_back({data, size, mapped});
    next_ = data;
    left_ = size;
  }

  std::vector<Block> blocks_;
  void* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace
}  // namespace config

// Nothing is given back piece by piece, so documents in an arena are dropped without visiting
// every value.
template <>
struct boost::json::is_deallocate_trivial<config::Arena> : std::true_type {};

namespace config {

boost::json::storage_ptr make_document_arena() { return boost::json::make_shared_resource<Arena>(); }

}  // namespace config
