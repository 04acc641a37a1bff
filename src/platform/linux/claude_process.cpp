#include "platform/claude_process.h"

#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace platform {
namespace {

constexpr const char* claude_program = "claude-desktop";

// A process that has ended but was not yet reaped by its parent still has its name.
bool has_ended(const std::filesystem::path& process) {
  std::ifstream stat(process / "stat");
  std::string line;
  std::getline(stat, line);
  auto name_end = line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= line.size() || line[name_end + 2] == 'Z' ||
         line[name_end + 2] == 'X';
}

// The ids of this user's live processes whose name is exactly claude-desktop.
std::vector<pid_t> claude_processes() {
  std::vector<pid_t> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat info {};
    if (::stat(it->path().c_str(), &info) != 0 || info.st_uid != ::getuid()) continue;
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == claude_program && !has_ended(it->path())) {
      found.push_back(static_cast<pid_t>(std::stol(entry)));
    }
  }
  return found;
}

// Runs in the child before exec: its own session, so it outlives us and our terminal.
void new_session(gpointer) { ::setsid(); }

}  // namespace

bool is_claude_running() { return !claude_processes().empty(); }

void request_claude_close() {
  for (pid_t pid : claude_processes()) ::kill(pid, SIGTERM);
}

bool is_claude_installed() {
  std::unique_ptr<gchar, decltype(&g_free)> program(g_find_program_in_path(claude_program), g_free);
  return program != nullptr;
}

ClaudeStart start_claude() {
  std::unique_ptr<gchar, decltype(&g_free)> program(g_find_program_in_path(claude_program), g_free);
  if (!program) return {ClaudeStart::Outcome::not_installed, {}};
  gchar* argv[] = {program.get(), nullptr};
  GError* error = nullptr;
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL |
                                        G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, new_session, nullptr, nullptr, &error)) {
    std::string reason = error->message;
    g_error_free(error);
    return {ClaudeStart::Outcome::failed, reason};
  }
  return {ClaudeStart::Outcome::started, {}};
}

std::string applications_menu() { return "your applications menu"; }

}  // namespace platform
