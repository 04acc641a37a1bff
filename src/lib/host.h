#pragma once
// What only the host (the window or the command line) can provide to a command.
#include <functional>
#include <optional>
#include <string>

namespace commands {

struct Host {
  // Asks the user for one folder; nothing when the user cancels. Called from a pool thread:
  // the host brings the question to its own thread and waits for the answer.
  std::function<std::optional<std::string>()> choose_folder;
  // Tells the user something while a command runs (the command line writes it on standard
  // error; the window shows the command's own result instead). May be empty.
  std::function<void(const std::string&)> tell_user;
};

}  // namespace commands
