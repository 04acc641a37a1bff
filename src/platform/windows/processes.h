#pragma once
// Running a system program and capturing its output, for the Windows branch.
#include <windows.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::windows {

// Startup information that lets the child inherit only the handles given. Without it a child
// started on one thread also inherits the pipes another thread has just made for its own child,
// and keeps them open after that child has ended (its reader then never sees the end).
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles);
  ~InheritOnly();
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  // For CreateProcessW with EXTENDED_STARTUPINFO_PRESENT; the standard handles are filled in.
  STARTUPINFOW* startup() { return &startup_.StartupInfo; }

 private:
  std::vector<HANDLE> handles_;
  std::unique_ptr<char[]> list_;
  STARTUPINFOEXW startup_{};
};

// Runs the program with the arguments (quoted for the command line), waits for it to end and
// answers what it wrote to standard output; standard error is discarded.
std::expected<std::string, std::string> run_and_capture(const std::wstring& program,
                                                        const std::vector<std::wstring>& arguments);

// Whether tasklist's output (one process a line, its image name first) lists the image. Names
// compare without regard to case, as Windows does: the filter matches claude.exe too.
bool tasklist_shows(std::string_view output, std::string_view image);

// Quotes one argument the way the C runtime splits a command line.
std::wstring quote_argument(const std::wstring& argument);

// The command line that has the command interpreter run a command (a batch file such as npx.cmd)
// with each argument reaching it unchanged: cmd treats & | < > ^ and %…% as its own even inside
// an argument, so every argument that holds anything but plain characters is quoted, quotes are
// doubled and % is broken up so that no variable is expanded. Nothing when an argument holds a
// line break or NUL, which cmd would take as the end of the command.
std::optional<std::wstring> command_interpreter_line(const std::wstring& command,
                                                     const std::vector<std::wstring>& arguments);

// The command line that starts a child: a command whose last component has an extension (not a
// batch file) directly, anything else (npx, uvx, a .cmd) through the command interpreter.
std::expected<std::wstring, std::string> child_command_line(const std::string& command,
                                                           const std::vector<std::string>& arguments);

}  // namespace platform::windows
