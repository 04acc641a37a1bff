#include "platform/windows/processes.h"

#include "platform/windows/wide.h"

#include <algorithm>

namespace platform::windows {

InheritOnly::InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
  startup_.StartupInfo.cb = sizeof startup_;
  startup_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup_.StartupInfo.hStdInput = handles_.size() > 0 ? handles_[0] : nullptr;
  startup_.StartupInfo.hStdOutput = handles_.size() > 1 ? handles_[1] : nullptr;
  startup_.StartupInfo.hStdError = handles_.size() > 2 ? handles_[2] : nullptr;
  // A handle may stand in more than one place (output and error); the list takes each once.
  std::sort(handles_.begin(), handles_.end());
  handles_.erase(std::unique(handles_.begin(), handles_.end()), handles_.end());
  std::erase(handles_, nullptr);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  list_ = std::make_unique<char[]>(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_.get());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                            handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  startup_.lpAttributeList = list;
}

InheritOnly::~InheritOnly() {
  if (startup_.lpAttributeList) DeleteProcThreadAttributeList(startup_.lpAttributeList);
}

std::wstring quote_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(*it);
  }
  quoted.push_back(L'"');
  return quoted;
}

namespace {

bool is_plain(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         std::wstring_view(L"#$*+-./:?@\\_").find(c) != std::wstring_view::npos || c > 0x7f;
}

std::optional<std::wstring> interpreter_argument(const std::wstring& argument) {
  if (argument.find_first_of(std::wstring_view(L"\r\n\0", 3)) != std::wstring::npos) return std::nullopt;
  bool quote = argument.empty() || argument.back() == L'\\' ||
               std::any_of(argument.begin(), argument.end(), [](wchar_t c) { return !is_plain(c); });
  std::wstring text = quote ? L"\"" : L"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      text.push_back(c);
      continue;
    }
    if (c == L'"') {
      text.append(backslashes, L'\\');  // backslashes before a quote are doubled
      text.push_back(L'"');                // and the quote itself too
    }
    // "%%cd:~,%" expands to "%" in a command line, and no name between two % survives whole.
    if (c == L'%') text.append(L"%%cd:~,");
    backslashes = 0;
    text.push_back(c);
  }
  if (quote) {
    text.append(backslashes, L'\\');
    text.push_back(L'"');
  }
  return text;
}

}  // namespace

bool tasklist_shows(std::string_view output, std::string_view image) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  while (!output.empty()) {
    std::string_view line = output.substr(0, output.find('\n'));
    output.remove_prefix(std::min(output.size(), line.size() + 1));
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t\r")));
    if (line.size() <= image.size() || (line[image.size()] != ' ' && line[image.size()] != '\t')) continue;
    if (std::equal(image.begin(), image.end(), line.begin(), [&](char a, char b) { return lower(a) == lower(b); })) {
      return true;
    }
  }
  return false;
}

std::optional<std::wstring> command_interpreter_line(const std::wstring& command,
                                                     const std::vector<std::wstring>& arguments) {
  // /d skips AutoRun commands; /v:OFF keeps ! plain. The outer quotes are the ones /c takes away.
  auto quoted_command = interpreter_argument(command);
  if (!quoted_command || command.find(L'"') != std::wstring::npos) return std::nullopt;
  std::wstring line = L"cmd.exe /e:ON /v:OFF /d /c \"\"" + command + L"\"";
  for (const auto& argument : arguments) {
    auto quoted = interpreter_argument(argument);
    if (!quoted) return std::nullopt;
    line += L" " + *quoted;
  }
  return line + L"\"";
}

namespace {

// A last component with a full stop that is not its first character (and that is not "..") has
// an extension and starts directly; anything else (npx, uvx), and a batch file, goes through the
// command interpreter.
bool has_extension(const std::string& command) {
  auto slash = command.find_last_of("\\/");
  std::string last = slash == std::string::npos ? command : command.substr(slash + 1);
  return last != ".." && last.find('.', 1) != std::string::npos;
}

// A batch file runs in the command interpreter however it is started (CreateProcess hands it to
// cmd.exe, which reads the whole command line again), so its arguments need the interpreter's
// quoting as a bare command's do.
bool is_batch_file(const std::string& command) {
  auto dot = command.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string extension = command.substr(dot);
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".cmd" || extension == ".bat";
}

}  // namespace

std::expected<std::wstring, std::string> child_command_line(const std::string& command,
                                                           const std::vector<std::string>& arguments) {
  std::vector<std::wstring> words;
  for (const auto& argument : arguments) words.push_back(to_wide(argument));
  if (has_extension(command) && !is_batch_file(command)) {
    std::wstring line = quote_argument(to_wide(command));
    for (const auto& word : words) line += L" " + quote_argument(word);
    return line;
  }
  if (auto line = command_interpreter_line(to_wide(command), words)) return *line;
  return std::unexpected(std::string("an argument holds a line break, which the command interpreter would take as "
                                     "the end of the command"));
}

std::expected<std::string, std::string> run_and_capture(const std::wstring& program,
                                                        const std::vector<std::wstring>& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::unexpected(error_text(GetLastError()));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring command_line = quote_argument(program);
  for (const auto& argument : arguments) command_line += L" " + quote_argument(argument);
  InheritOnly inherit_only({nullptr, write_end, write_end});
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                inherit_only.startup(), &process);
  DWORD start_error = GetLastError();
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return std::unexpected(error_text(start_error));
  }
  std::string output;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return output;
}

}  // namespace platform::windows
