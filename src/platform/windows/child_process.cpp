#include "platform/child_process.h"


#include "platform/windows/processes.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

std::size_t read_handle(HANDLE handle, char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!ReadFile(handle, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return got;
}

}  // namespace

struct ChildProcess::State {
  PROCESS_INFORMATION process{};
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  HANDLE job = nullptr;  // the child and everything it starts; closing it ends them all
  ~State() {
    for (HANDLE handle : {input, output, error, process.hProcess, process.hThread, job}) {
      if (handle) CloseHandle(handle);
    }
  }
};

Environment current_environment() {
  Environment variables;
  wchar_t* block = GetEnvironmentStringsW();
  for (wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
    std::string text = windows::to_utf8(entry);
    auto equals = text.find('=', 1);
    if (equals != std::string::npos) variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  FreeEnvironmentStringsW(block);
  return variables;
}

bool same_variable_name(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(windows::to_wide(a).c_str(), -1, windows::to_wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::expected<ChildProcess, StartFailure> ChildProcess::start(const std::string& command,
                                                              const std::vector<std::string>& arguments,
                                                              const Environment& environment) {
  auto line = windows::child_command_line(command, arguments);
  if (!line) return std::unexpected(StartFailure{false, line.error()});
  std::wstring command_line = std::move(*line);

  std::wstring block;
  for (const auto& [name, value] : environment) block += windows::to_wide(name + "=" + value) + L'\0';
  block += L'\0';

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_in = nullptr, child_out = nullptr, child_err = nullptr;
  auto state = std::make_unique<State>();
  if (!CreatePipe(&child_in, &state->input, &inherit, 0) || !CreatePipe(&state->output, &child_out, &inherit, 0) ||
      !CreatePipe(&state->error, &child_err, &inherit, 0)) {
    return std::unexpected(StartFailure{false, windows::error_text(GetLastError())});
  }
  for (HANDLE ours : {state->input, state->output, state->error}) SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  windows::InheritOnly inherit_only({child_in, child_out, child_err});
  state->job = CreateJobObjectW(nullptr, nullptr);
  if (state->job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(state->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  // Started suspended so that it is in the job before it can start anything of its own.
  BOOL started = CreateProcessW(
      nullptr, command_line.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, block.data(),
      nullptr, inherit_only.startup(), &state->process);
  DWORD code = GetLastError();
  CloseHandle(child_in);
  CloseHandle(child_out);
  CloseHandle(child_err);
  if (!started) {
    bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return std::unexpected(StartFailure{missing, windows::error_text(code)});
  }
  if (state->job) AssignProcessToJobObject(state->job, state->process.hProcess);
  ResumeThread(state->process.hThread);
  return ChildProcess(std::move(state));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;

ChildProcess::~ChildProcess() {
  if (state_) kill_and_wait();
}

std::expected<void, std::string> ChildProcess::write_input(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!state_->input || !WriteFile(state_->input, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return std::unexpected(windows::error_text(GetLastError()));
    }
    bytes.remove_prefix(written);
  }
  return {};
}

void ChildProcess::close_input() {
  if (state_->input) CloseHandle(std::exchange(state_->input, nullptr));
}

std::size_t ChildProcess::read_output(char* buffer, std::size_t size) { return read_handle(state_->output, buffer, size); }

std::size_t ChildProcess::read_error(char* buffer, std::size_t size) { return read_handle(state_->error, buffer, size); }

void ChildProcess::stop_reading() {
  CancelIoEx(state_->output, nullptr);
  CancelIoEx(state_->error, nullptr);
}

bool ChildProcess::has_exited() { return WaitForSingleObject(state_->process.hProcess, 0) == WAIT_OBJECT_0; }

void ChildProcess::kill_and_wait() {
  if (state_->job) TerminateJobObject(state_->job, 1);
  TerminateProcess(state_->process.hProcess, 1);
  WaitForSingleObject(state_->process.hProcess, INFINITE);
}

}  // namespace platform
