#pragma once
#include <chrono>
#include <string>

namespace platform {

// The local date and time of the moment as "YYYYMMDD-HHMMSS.mmm".
std::string local_timestamp(std::chrono::system_clock::time_point moment);

}  // namespace platform
