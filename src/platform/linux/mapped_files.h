#pragma once
// Large files are read by mapping the system's cached pages instead of copying them (on some
// virtual machines the copy costs as much as everything else a command does). A mapped file
// that another program cuts short would end the process when its lost pages are touched; while
// a mapping is held, such a touch finds zeros instead, and the mapping reports it was cut.
#include <cstddef>

namespace platform::linux_files {

// The file's first size bytes, mapped read-only; nullptr when it can't be mapped (the caller
// reads it instead).
char* map_file(int fd, std::size_t size);

void unmap_file(char* block, std::size_t size);

// Whether every page of the mapping still holds the file's bytes.
bool mapping_intact(const char* block);

}  // namespace platform::linux_files
