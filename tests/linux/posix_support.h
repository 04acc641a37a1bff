#pragma once
// Helpers for the tests that only mean something on Linux: shell command lines.
#include <string>
#include <string_view>
#include <vector>

#include "support.h"

namespace testing_support {

// Quotes the text for a POSIX shell's command line.
std::string shell_quote(std::string_view text);

// What a shell command line prints on standard output (the command redirects the rest itself).
std::string shell_output(const std::string& command);

// Runs the built executable through the shell, with the prefix before it on the command line
// ("prlimit --fsize=… ", "env -u DISPLAY ").
ProcessResult run_morvane_in_shell(std::string_view shell_prefix, const std::vector<std::string>& args,
                                   std::string_view stdin_text = "");

}  // namespace testing_support
