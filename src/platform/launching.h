#pragma once
// The launcher's last step: the command becomes the server, with some variables added to this
// process's environment. Linux: the command replaces this process (exec, found through PATH), so
// the app talks to the server itself over the same standard streams. Windows: the command starts
// with this process's standard handles in a job object that ends it if the launcher is ended, and
// its exit code is answered once it ends; a command without an extension runs through `cmd /C`.
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct Launched {
  int exit_code;
};

// Answers only on Windows once the command has ended, or on failure anywhere (the sentence names
// the command and why: not found, not executable).
std::expected<Launched, std::string> become_command(const std::string& command, const std::vector<std::string>& arguments,
                                                    const std::vector<std::pair<std::string, std::string>>& added);

// The absolute path of the running executable.
std::string own_executable_path();

}  // namespace platform
