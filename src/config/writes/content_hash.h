#pragma once
// A fast 64-bit hash of bytes fed in pieces: it tells whether a file still holds what was read
// (a check against accidental change, not against an adversary).
#include <cstdint>
#include <cstring>
#include <string_view>

namespace config {

class ContentHash {
 public:
  void update(std::string_view bytes) {
    while (!bytes.empty() && pending_size_ != 0) take_pending(bytes);
    while (bytes.size() >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data(), 8);
      mix(word);
      bytes.remove_prefix(8);
    }
    while (!bytes.empty()) take_pending(bytes);
  }

  std::uint64_t value() const {
    std::uint64_t last = 0;
    std::memcpy(&last, pending_, pending_size_);
    std::uint64_t h = state_ ^ (last * k1) ^ ((length_ + pending_size_) * k2);
    h ^= h >> 33;
    h *= k1;
    h ^= h >> 29;
    return h;
  }

 private:
  static constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull;
  static constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4Full;

  void mix(std::uint64_t word) {
    state_ = ((state_ ^ (word * k2)) << 31 | (state_ ^ (word * k2)) >> 33) * k1;
    length_ += 8;
  }

  void take_pending(std::string_view& bytes) {
    pending_[pending_size_++] = bytes.front();
    bytes.remove_prefix(1);
    if (pending_size_ < 8) return;
    std::uint64_t word;
    std::memcpy(&word, pending_, 8);
    pending_size_ = 0;
    mix(word);
  }

  std::uint64_t state_ = 0x243F6A8885A308D3ull;
  std::uint64_t length_ = 0;
  char pending_[8] = {};
  std::size_t pending_size_ = 0;
};

}  // namespace config
