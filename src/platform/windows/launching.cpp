#include "platform/launching.h"

#include "platform/windows/processes.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

struct Handle {
  HANDLE value = nullptr;
  ~Handle() {
    if (value) CloseHandle(value);
  }
};

// A job that ends the server, and whatever it started, when the launcher ends for any reason.
HANDLE job_that_ends_with_us() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

HANDLE inheritable_standard(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle && handle != INVALID_HANDLE_VALUE) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

}  // namespace

std::expected<Launched, std::string> become_command(const std::string& command, const std::vector<std::string>& arguments,
                                                    const std::vector<std::pair<std::string, std::string>>& added) {
  auto line = windows::child_command_line(command, arguments);
  if (!line) return std::unexpected("Could not start " + command + ": " + line.error());
  for (const auto& [name, value] : added) {
    SetEnvironmentVariableW(windows::to_wide(name).c_str(), windows::to_wide(value).c_str());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable_standard(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable_standard(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable_standard(STD_ERROR_HANDLE);
  Handle job{job_that_ends_with_us()};
  PROCESS_INFORMATION process{};
  // Started suspended so that it is in the job before it can start anything of its own.
  const BOOL started = CreateProcessW(nullptr, line->data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
  const DWORD code = GetLastError();
  for (const auto& [name, value] : added) SetEnvironmentVariableW(windows::to_wide(name).c_str(), nullptr);
  if (!started) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::unexpected("Command not found: " + command);
    return std::unexpected("Could not start " + command + ": " + windows::error_text(code));
  }
  Handle child{process.hProcess};
  Handle thread{process.hThread};
  if (job.value) AssignProcessToJobObject(job.value, child.value);
  ResumeThread(thread.value);
  WaitForSingleObject(child.value, INFINITE);
  DWORD exit_code = 1;
  GetExitCodeProcess(child.value, &exit_code);
  return Launched{static_cast<int>(exit_code)};
}

std::string own_executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return windows::to_utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
