#include "platform/claude_process.h"

#include <optional>
#include <filesystem>

#include "platform/known_folders.h"
#include "platform/windows/processes.h"
#include "platform/windows/wide.h"

namespace platform {

bool is_claude_running() {
  auto listed = windows::run_and_capture(L"tasklist", {L"/FI", L"IMAGENAME eq Claude.exe", L"/NH"});
  return listed && windows::tasklist_shows(*listed, "Claude.exe");
}

void request_claude_close() { (void)windows::run_and_capture(L"taskkill", {L"/IM", L"Claude.exe"}); }

namespace {

std::optional<std::filesystem::path> installed_program() {
  auto local = local_app_data();
  if (!local) return std::nullopt;
  std::filesystem::path program = *local / "AnthropicClaude" / "claude.exe";
  std::error_code ec;
  if (!std::filesystem::exists(program, ec)) return std::nullopt;
  return program;
}

}  // namespace

bool is_claude_installed() { return installed_program().has_value(); }

ClaudeStart start_claude() {
  auto installed = installed_program();
  if (!installed) return {ClaudeStart::Outcome::not_installed, {}};
  const std::filesystem::path& program = *installed;
  std::wstring command_line = windows::quote_argument(program.native());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return {ClaudeStart::Outcome::failed, windows::error_text(GetLastError())};
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return {ClaudeStart::Outcome::started, {}};
}

std::string applications_menu() { return "the Start menu"; }

}  // namespace platform
