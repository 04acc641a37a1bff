#include "platform/launching.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform {

std::expected<Launched, std::string> become_command(const std::string& command, const std::vector<std::string>& arguments,
                                                    const std::vector<std::pair<std::string, std::string>>& added) {
  for (const auto& [name, value] : added) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execvp(command.c_str(), argv.data());
  const int error = errno;
  // Nothing of the secrets stays in a process that goes on after a failed start.
  for (const auto& [name, value] : added) unsetenv(name.c_str());
  if (error == ENOENT) return std::unexpected("Command not found: " + command);
  return std::unexpected("Could not start " + command + ": " + std::strerror(error));
}

std::string own_executable_path() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace platform
