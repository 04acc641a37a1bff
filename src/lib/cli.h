#pragma once
// The command line: `morvane call NAME [ARGS]`, `--version`, `--help`.
#include <span>
#include <string_view>

namespace cli {

// Runs the command line given without the program name; answers the exit code.
// Exit codes of `call`: 0 success, 1 the command's failure, 2 a call that could not be made.
int run(std::span<const std::string_view> args);

}  // namespace cli
