#pragma once
// Claude Desktop as a process: whether it runs, asking it to close, starting it again.
// Windows: Claude.exe, found with tasklist, closed with taskkill, started from
// (LocalAppData)\AnthropicClaude\claude.exe. Linux: processes of this user named
// claude-desktop, closed with SIGTERM, started as claude-desktop found on PATH.
#include <string>

namespace platform {

bool is_claude_running();

// Whether start_claude would find the program to start.
bool is_claude_installed();

// Asks every running Claude Desktop to close and returns without waiting for it.
void request_claude_close();

struct ClaudeStart {
  enum class Outcome { started, not_installed, failed };
  Outcome outcome;
  std::string reason;  // the system's description when failed
};

// Starts Claude Desktop detached from this process, without waiting for it.
ClaudeStart start_claude();

// Where the user opens applications by hand, ending the sentence "Open it from …".
std::string applications_menu();

}  // namespace platform
