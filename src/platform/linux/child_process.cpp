#include "platform/child_process.h"

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

extern char** environ;

namespace platform {
namespace {

// The program a command names: itself when it contains a slash, else the first executable
// file of that name in the child's PATH.
std::optional<std::string> find_program(const std::string& command, const Environment& environment) {
  if (command.find('/') != std::string::npos) return command;
  std::string_view path;
  for (const auto& [name, value] : environment) {
    if (name == "PATH") path = value;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    std::string_view piece = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string candidate = std::string(piece.empty() ? std::string_view(".") : piece) + "/" + command;
    std::error_code ec;
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate, ec)) return candidate;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// Runs in the child between fork and exec: the child leads a process group of its own, so that
// whatever it starts can be ended with it.
void lead_own_group(gpointer) { ::setpgid(0, 0); }

std::size_t read_stream(GInputStream* stream, GCancellable* cancellable, char* buffer, std::size_t size) {
  gssize got = g_input_stream_read(stream, buffer, size, cancellable, nullptr);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace

struct ChildProcess::State {
  GSubprocess* process = nullptr;
  pid_t group = 0;
  GCancellable* cancellable = g_cancellable_new();
  ~State() {
    g_object_unref(cancellable);
    if (process) g_object_unref(process);
  }
};

Environment current_environment() {
  Environment variables;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    auto equals = text.find('=');
    if (equals != std::string::npos && equals > 0) variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return variables;
}

bool same_variable_name(const std::string& a, const std::string& b) { return a == b; }

std::expected<ChildProcess, StartFailure> ChildProcess::start(const std::string& command,
                                                              const std::vector<std::string>& arguments,
                                                              const Environment& environment) {
  // A child that exits while we write to it must give a write error, not end this process.
  static std::once_flag ignore_broken_pipes;
  std::call_once(ignore_broken_pipes, [] { ::signal(SIGPIPE, SIG_IGN); });
  auto program = find_program(command, environment);
  if (!program) return std::unexpected(StartFailure{true, "No such file or directory"});
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : environment) env_texts.push_back(name + "=" + value);
  std::vector<const gchar*> envp;
  for (const auto& text : env_texts) envp.push_back(text.c_str());
  envp.push_back(nullptr);
  std::vector<const gchar*> argv{program->c_str()};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(envp.data()));
  g_subprocess_launcher_set_child_setup(launcher, lead_own_group, nullptr, nullptr);
  GError* error = nullptr;
  auto state = std::make_unique<State>();
  state->process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (!state->process) {
    StartFailure failure{error->domain == G_SPAWN_ERROR && error->code == G_SPAWN_ERROR_NOENT, error->message};
    g_error_free(error);
    return std::unexpected(failure);
  }
  // A child that ended at once may be reaped already, and then it has no identifier left.
  if (const gchar* identifier = g_subprocess_get_identifier(state->process)) {
    state->group = static_cast<pid_t>(std::atol(identifier));
  }
  return ChildProcess(std::move(state));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;

ChildProcess::~ChildProcess() {
  if (state_) kill_and_wait();
}

std::expected<void, std::string> ChildProcess::write_input(std::string_view bytes) {
  GOutputStream* input = g_subprocess_get_stdin_pipe(state_->process);
  GError* error = nullptr;
  if (g_output_stream_is_closed(input)) return std::unexpected(std::string("Broken pipe"));
  if (!g_output_stream_write_all(input, bytes.data(), bytes.size(), nullptr, nullptr, &error)) {
    std::string reason = error->message;
    g_error_free(error);
    return std::unexpected(reason);
  }
  return {};
}

void ChildProcess::close_input() { g_output_stream_close(g_subprocess_get_stdin_pipe(state_->process), nullptr, nullptr); }

std::size_t ChildProcess::read_output(char* buffer, std::size_t size) {
  return read_stream(g_subprocess_get_stdout_pipe(state_->process), state_->cancellable, buffer, size);
}

std::size_t ChildProcess::read_error(char* buffer, std::size_t size) {
  return read_stream(g_subprocess_get_stderr_pipe(state_->process), state_->cancellable, buffer, size);
}

void ChildProcess::stop_reading() { g_cancellable_cancel(state_->cancellable); }

bool ChildProcess::has_exited() { return g_subprocess_get_identifier(state_->process) == nullptr; }

void ChildProcess::kill_and_wait() {
  if (state_->group > 0) ::kill(-state_->group, SIGKILL);
  if (!has_exited()) g_subprocess_force_exit(state_->process);
  g_subprocess_wait(state_->process, nullptr, nullptr);
}

}  // namespace platform
