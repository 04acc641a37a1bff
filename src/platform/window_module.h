#pragma once
// Loading the window's module, which lies beside the executable.
#include <expected>
#include <string>

namespace platform {

using WindowEntry = int (*)(int argc, char** argv);

// The module's entry, or why it could not be loaded.
std::expected<WindowEntry, std::string> load_window_module();

}  // namespace platform
