// The Linux part of the test support: the environment, temporary folders and processes.
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "linux/posix_support.h"

namespace testing_support {

struct NodeServer::Process {
  pid_t pid = -1;
};

const std::string is_a_folder = "Is a directory";

fs::path file_name_not_unicode() { return "/x/\xff.json"; }

std::string absolute_folder(std::string_view posix_folder) { return std::string(posix_folder); }

void set_env(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void unset_env(const std::string& name) { unsetenv(name.c_str()); }

fs::path make_temp_folder(std::string_view prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

int process_id() { return static_cast<int>(getpid()); }

void use_utc_time_zone() {
  set_env("TZ", "UTC");
  tzset();
}

void use_local_time_zone() {
  unset_env("TZ");
  tzset();
}

fs::path TempHome::roaming_in_home() { return ".config"; }

void point_known_folders_at(const fs::path& home) {
  set_env("HOME", home.string());
  set_env("XDG_CONFIG_HOME", (home / TempHome::roaming_in_home()).string());
  set_env("XDG_DATA_HOME", (home / ".local/share").string());
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string shell_output(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  return output;
}

ProcessResult run_morvane_in_shell(std::string_view shell_prefix, const std::vector<std::string>& args,
                                   std::string_view stdin_text) {
  fs::path dir = make_temp_folder("morvane-run");
  write_file(dir / "in", stdin_text);
  std::string command = std::string(shell_prefix) + shell_quote(MORVANE_EXECUTABLE);
  for (const auto& arg : args) command += " " + shell_quote(arg);
  command += " <" + shell_quote((dir / "in").string()) + " >" + shell_quote((dir / "out").string()) + " 2>" +
             shell_quote((dir / "err").string());
  int status = std::system(command.c_str());
  ProcessResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out"), read_file(dir / "err")};
  fs::remove_all(dir);
  return result;
}

ProcessResult run_morvane(const std::vector<std::string>& args, std::string_view stdin_text) {
  return run_morvane_in_shell("", args, stdin_text);
}

NodeServer::NodeServer(const std::string& script, const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env)
    : process_(std::make_unique<Process>()) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  process_->pid = fork();
  if (process_->pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>("node"), const_cast<char*>(script.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp("node", argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  port_ = std::atoi(line.c_str());
  if (port_ == 0) throw std::runtime_error("the helper server printed no port: " + line);
}

NodeServer::~NodeServer() {
  kill(process_->pid, SIGKILL);
  waitpid(process_->pid, nullptr, 0);
}

}  // namespace testing_support
