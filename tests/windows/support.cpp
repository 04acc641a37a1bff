// The Windows part of the test support, run under Wine: the environment, temporary folders and
// processes. Node runs outside Wine (a Unix program started from Wine, which gets neither our
// pipes nor a handle we can wait on), so helper servers are given Unix paths, tell their port
// through a file and stop when a stop file appears.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/child_process.h"
#include "platform/windows/processes.h"
#include "platform/windows/wide.h"
#include "support.h"

namespace testing_support {
namespace {

namespace wide = platform::windows;

// Wine's own translation of a Windows path to the Unix path it stands for.
std::string unix_path(const std::string& windows_path) {
  using Translate = char*(CDECL*)(const wchar_t*);
  static auto translate = reinterpret_cast<Translate>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!translate) throw std::runtime_error("not running under Wine: no Unix paths for node");
  char* unix = translate(wide::to_wide(windows_path).c_str());
  if (!unix) throw std::runtime_error("no Unix path for " + windows_path);
  std::string path(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return path;
}

bool is_windows_path(const std::string& text) { return text.size() > 2 && text[1] == ':'; }

HANDLE inheritable(const fs::path& file, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE handle = CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("could not open " + file.string());
  return handle;
}

}  // namespace

struct NodeServer::Process {
  fs::path folder;  // holds the port file and, once the test is done, the stop file
  ~Process() {
    write_file(folder / "stop", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

const std::string is_a_folder = "Is a folder";

fs::path file_name_not_unicode() { return std::wstring(L"C:\\x\\\xD800.json"); }

std::string absolute_folder(std::string_view posix_folder) { return "C:" + std::string(posix_folder); }

void set_env(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(wide::to_wide(name).c_str(), wide::to_wide(value).c_str());
}

void unset_env(const std::string& name) { SetEnvironmentVariableW(wide::to_wide(name).c_str(), nullptr); }

fs::path make_temp_folder(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    fs::path folder = fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(process_id()) + "-" +
                                                   std::to_string(counter++) + "-" +
                                                   std::to_string(GetTickCount64() % 100000));
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("could not create " + folder.string());
  }
}

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

// The C runtime's local time follows its own copy of TZ.
void use_utc_time_zone() {
  _putenv_s("TZ", "UTC0");
  _tzset();
}

void use_local_time_zone() {
  _putenv_s("TZ", "");
  _tzset();
}

fs::path TempHome::roaming_in_home() { return "AppData/Roaming"; }

void point_known_folders_at(const fs::path& home) {
  set_env("MORVANE_TEST_HOME", home.string());
  unset_env("XDG_CONFIG_HOME");  // Wine passes the Unix one on
}

ProcessResult run_morvane(const std::vector<std::string>& args, std::string_view stdin_text) {
  fs::path dir = make_temp_folder("morvane-run");
  write_file(dir / "in", stdin_text);
  std::wstring command_line = wide::quote_argument(wide::to_wide(MORVANE_EXECUTABLE));
  for (const auto& arg : args) command_line += L" " + wide::quote_argument(wide::to_wide(arg));
  std::vector<HANDLE> handles{inheritable(dir / "in", GENERIC_READ, OPEN_EXISTING),
                              inheritable(dir / "out", GENERIC_WRITE, CREATE_ALWAYS),
                              inheritable(dir / "err", GENERIC_WRITE, CREATE_ALWAYS)};
  PROCESS_INFORMATION process{};
  BOOL started = FALSE;
  DWORD start_error = 0;
  // Wine now and then fails a start with "internal error" while other threads start processes
  // (seen about once in a few hundred starts); the start, not the program, is what failed.
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    wide::InheritOnly inherit_only(handles);
    started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, inherit_only.startup(),
                             &process);
    start_error = started ? 0 : GetLastError();
  }
  for (HANDLE handle : handles) CloseHandle(handle);
  if (!started) {
    throw std::runtime_error("could not start " + std::string(MORVANE_EXECUTABLE) + ": " +
                             wide::error_text(start_error));
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  ProcessResult result{static_cast<int>(code), read_file(dir / "out"), read_file(dir / "err")};
  std::error_code ec;  // Wine may refuse the folder's removal for a moment after the child's end
  fs::remove_all(dir, ec);
  return result;
}

NodeServer::NodeServer(const std::string& script, const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env)
    : process_(std::make_unique<Process>()) {
  process_->folder = make_temp_folder("morvane-node");
  fs::path port_file = process_->folder / "port";
  std::wstring command_line = wide::quote_argument(wide::to_wide(MORVANE_NODE)) + L" " +
                              wide::quote_argument(wide::to_wide(unix_path(script)));
  for (const auto& arg : args) {
    command_line += L" " + wide::quote_argument(wide::to_wide(is_windows_path(arg) ? unix_path(arg) : arg));
  }
  auto environment = platform::current_environment();
  platform::set_variable(environment, "PORT_FILE", unix_path(port_file.string()));
  platform::set_variable(environment, "STOP_FILE", unix_path((process_->folder / "stop").string()));
  for (const auto& [name, value] : env) platform::set_variable(environment, name, value);
  std::wstring block;
  for (const auto& [name, value] : environment) block += wide::to_wide(name + "=" + value) + L'\0';
  block += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                block.data(), nullptr, &startup, &process);
  if (!started) throw std::runtime_error("could not start node: " + wide::error_text(GetLastError()));
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(port_file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  port_ = std::atoi(read_file(port_file).c_str());
  if (port_ == 0) throw std::runtime_error("the helper server wrote no port");
}

NodeServer::~NodeServer() = default;

}  // namespace testing_support
