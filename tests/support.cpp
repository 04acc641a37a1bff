#include "support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "config/json_reader.h"
#include "config/json_writer.h"

namespace testing_support {
namespace {

constexpr const char* kesto_variables[] = {"KESTO_CLAUDE_DESKTOP_CONFIG", "KESTO_CLAUDE_CODE_CONFIG",
                                           "KESTO_CURSOR_CONFIG", "KESTO_VSCODE_CONFIG", "KESTO_GEMINI_CONFIG"};

}  // namespace

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TempHome::TempHome() {
  std::string pattern = (fs::temp_directory_path() / "morvane-test-XXXXXX").string();
  root_ = mkdtemp(pattern.data());
  fs::create_directories(home());
  setenv("HOME", home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
  setenv("XDG_DATA_HOME", (home() / ".local/share").c_str(), 1);
  for (const char* name : kesto_variables) unsetenv(name);
}

TempHome::~TempHome() {
  for (const char* name : kesto_variables) unsetenv(name);
  std::error_code ec;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

void TempHome::grant(std::string_view store_key, bool allowed) const {
  write_file(data_dir() / "settings.json", std::string(R"({"access": {")") + std::string(store_key) +
                                               "\": " + (allowed ? "true" : "false") + "}}");
}

void write_file(const fs::path& path, std::string_view text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

boost::json::value parse(std::string_view text) { return config::parse_json(text).value(); }

commands::Answer call(std::string_view name, std::string_view args_json) {
  static const commands::Host host{[] { return std::optional<std::string>(); }};
  std::promise<commands::Answer> answered;
  auto answer = answered.get_future();
  commands::run_command(name, parse(args_json).as_object(), host,
                        [&answered](commands::Answer a) { answered.set_value(std::move(a)); });
  return answer.get();
}

std::string outcome(std::string_view name, std::string_view args_json) {
  auto answer = call(name, args_json);
  return answer ? config::to_compact_json(*answer) : answer.error().message;
}

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path test_servers_dir() { return fs::path(MORVANE_SOURCE_DIR) / "tests/servers"; }

NodeServer::NodeServer(const std::string& script, const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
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
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

ProcessResult run_morvane(const std::vector<std::string>& args, std::string_view stdin_text,
                          std::string_view shell_prefix) {
  fs::path dir = fs::temp_directory_path() / ("morvane-run-" + std::to_string(getpid()) + "-" +
                                              std::to_string(reinterpret_cast<std::uintptr_t>(&args)));
  fs::create_directories(dir);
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

}  // namespace testing_support
