#pragma once
// A child process with pipes on its three standard streams, for server tests.
// Linux: the command is run directly, found through the child's PATH, in a process group of its
// own. Windows: a command whose last component has no extension runs through `cmd /C`, in a job
// object of its own, and no console window is shown.
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using Environment = std::vector<std::pair<std::string, std::string>>;

// This process's environment variables, in the system's order.
Environment current_environment();

// Whether two variable names are the same variable (letter case counts on POSIX, not on Windows).
bool same_variable_name(const std::string& a, const std::string& b);

// Sets a variable in the list (names compared as the platform does), or appends it.
void set_variable(Environment& environment, const std::string& name, const std::string& value);

struct StartFailure {
  bool not_found;      // the program could not be found
  std::string reason;  // the system's description
};

class ChildProcess {
 public:
  // Starts the command with the arguments and exactly this environment.
  static std::expected<ChildProcess, StartFailure> start(const std::string& command,
                                                         const std::vector<std::string>& arguments,
                                                         const Environment& environment);
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  // Kills a child still running and reaps it.
  ~ChildProcess();

  std::expected<void, std::string> write_input(std::string_view bytes);
  void close_input();

  // Blocking reads from standard output and standard error; 0 at the end of the stream, or once
  // stop_reading has been called. A failure reads as the end.
  std::size_t read_output(char* buffer, std::size_t size);
  std::size_t read_error(char* buffer, std::size_t size);
  // Makes pending and later reads return 0, so reader threads end even if a grandchild holds the pipes.
  void stop_reading();

  bool has_exited();
  // Ends the child and every process it started that is still running (its process group on
  // Linux, its job object on Windows) by force, and waits until the child has ended. Wrappers
  // such as npx and uvx leave their server running otherwise.
  void kill_and_wait();

 private:
  struct State;
  explicit ChildProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
