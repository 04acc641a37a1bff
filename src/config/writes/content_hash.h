#pragma once
// A fast 64-bit hash of bytes fed in pieces: it tells whether a file still holds what was read
// (a check against accidental change, not against an adversary). Four lanes of eight bytes are
// mixed side by side, so a large file is hashed at the speed of reading memory.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace config {

class ContentHash {
 public:
  void update(std::string_view bytes) {
    if (pending_size_ != 0) {
      const std::size_t taken = std::min(bytes.size(), block - pending_size_);
      std::memcpy(pending_ + pending_size_, bytes.data(), taken);
      pending_size_ += taken;
      bytes.remove_prefix(taken);
      if (pending_size_ < block) return;
      mix_block(pending_);
      pending_size_ = 0;
    }
    while (bytes.size() >= block) {
      mix_block(bytes.data());
      bytes.remove_prefix(block);
    }
    std::memcpy(pending_, bytes.data(), bytes.size());
    pending_size_ = bytes.size();
  }

  std::uint64_t value() const {
    std::uint64_t h = (length_ + pending_size_) * k2;
    for (std::uint64_t lane : lanes_) h = rotate(h ^ (lane * k1), 27) * k2;
    for (std::size_t at = 0; at < pending_size_; at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, pending_ + at, std::min<std::size_t>(8, pending_size_ - at));
      h = rotate(h ^ (word * k2), 31) * k1;
    }
    h ^= h >> 33;
    h *= k1;
    h ^= h >> 29;
    return h;
  }

 private:
  static constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull;
  static constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
  static constexpr std::size_t block = 32;

  static std::uint64_t rotate(std::uint64_t value, int bits) { return value << bits | value >> (64 - bits); }

  void mix_block(const char* bytes) {
    for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
      std::uint64_t word;
      std::memcpy(&word, bytes + lane * 8, 8);
      lanes_[lane] = rotate(lanes_[lane] ^ (word * k2), 31) * k1;
    }
    length_ += block;
  }

  std::array<std::uint64_t, 4> lanes_{0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                                      0x082EFA98EC4E6C89ull};
  std::uint64_t length_ = 0;
  char pending_[block] = {};
  std::size_t pending_size_ = 0;
};

}  // namespace config
