#pragma once
// Whole-file reads with the platform's own failure descriptions.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bytes of a file, held in one mapped block (large files are read without page-by-page faults).
class FileBytes {
 public:
  explicit FileBytes(std::size_t capacity);
  std::string_view view() const { return {data_.get(), size_}; }
  char* data() { return data_.get(); }
  std::size_t capacity() const { return capacity_; }
  void set_size(std::size_t size) { size_ = size; }

 private:
  struct Release {
    std::size_t capacity;
    void operator()(char* block) const;
  };
  std::size_t capacity_;
  std::size_t size_ = 0;
  std::unique_ptr<char, Release> data_;
};

// The file's bytes; nothing when it does not exist; else the platform's description of the failure.
std::expected<std::optional<FileBytes>, std::string> read_file(const std::filesystem::path& path);

}  // namespace platform
