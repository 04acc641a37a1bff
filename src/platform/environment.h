#pragma once
#include <optional>
#include <string>

namespace platform {

// The value of an environment variable as UTF-8, or nothing when it is unset
// or not valid Unicode.
std::optional<std::string> environment_variable(const char* name);

}  // namespace platform
