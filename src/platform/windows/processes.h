#pragma once
// Running a system program and capturing its output, for the Windows branch.
#include <expected>
#include <string>
#include <vector>

namespace platform::windows {

// Runs the program with the arguments (quoted for the command line), waits for it to end and
// answers what it wrote to standard output; standard error is discarded.
std::expected<std::string, std::string> run_and_capture(const std::wstring& program,
                                                        const std::vector<std::wstring>& arguments);

// Quotes one argument the way the C runtime splits a command line.
std::wstring quote_argument(const std::wstring& argument);

}  // namespace platform::windows
