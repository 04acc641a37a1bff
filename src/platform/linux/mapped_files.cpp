#include "platform/linux/mapped_files.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform::linux_files {
namespace {

// The mappings held now. The fault handler may only read these, so they are a fixed table of
// atomics rather than anything that allocates or locks.
struct Held {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> size{0};
  std::atomic<bool> cut{false};
};
constexpr std::size_t most_held = 64;
Held held[most_held];

struct sigaction earlier_handler {};
std::uintptr_t page_size = 4096;

Held* holding(std::uintptr_t address) {
  for (auto& slot : held) {
    std::uintptr_t start = slot.start.load(std::memory_order_acquire);
    if (start != 0 && address >= start && address < start + slot.size.load(std::memory_order_acquire)) return &slot;
  }
  return nullptr;
}

// A lost page of one of our mappings: the rest of the mapping from that page on becomes zeros
// (touching them then goes on quietly) and the mapping is marked cut. Any other fault is
// handed to whoever handled it before, or ends the process as it would have.
void on_bus_error(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (Held* slot = holding(address)) {
    const std::uintptr_t page = address & ~(page_size - 1);
    const std::uintptr_t end = slot->start.load() + slot->size.load();
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      slot->cut.store(true);
      return;
    }
  }
  if (earlier_handler.sa_flags & SA_SIGINFO) {
    earlier_handler.sa_sigaction(signal, info, context);
  } else if (earlier_handler.sa_handler != SIG_DFL && earlier_handler.sa_handler != SIG_IGN) {
    earlier_handler.sa_handler(signal);
  } else {
    ::signal(signal, SIG_DFL);  // the fault happens again on return, now with the default action
  }
}

bool install_handler() {
  page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGBUS, &action, &earlier_handler) == 0;
}

Held* take_slot(std::uintptr_t start, std::size_t size) {
  for (auto& slot : held) {
    bool was_taken = false;
    if (!slot.taken.compare_exchange_strong(was_taken, true)) continue;
    slot.size.store(size);
    slot.cut.store(false);
    slot.start.store(start, std::memory_order_release);
    return &slot;
  }
  return nullptr;
}

}  // namespace

char* map_file(int fd, std::size_t size) {
  static const bool handled = install_handler();
  if (!handled || size == 0) return nullptr;
  void* block = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (block == MAP_FAILED) return nullptr;
  if (!take_slot(reinterpret_cast<std::uintptr_t>(block), size)) {
    ::munmap(block, size);
    return nullptr;
  }
  return static_cast<char*>(block);
}

void unmap_file(char* block, std::size_t size) {
  Held* slot = holding(reinterpret_cast<std::uintptr_t>(block));
  ::munmap(block, size);
  if (!slot) return;
  slot->start.store(0, std::memory_order_release);
  slot->taken.store(false, std::memory_order_release);
}

bool mapping_intact(const char* block) {
  const Held* slot = holding(reinterpret_cast<std::uintptr_t>(block));
  return !slot || !slot->cut.load();
}

}  // namespace platform::linux_files
