#include "probe/stdio_transport.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "config/formats/json/json_reader.h"
#include "config/formats/json/json_writer.h"
#include "platform/child_process.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/stop_scope.h"
#include "platform/text.h"
#include "probe/message_channel.h"
#include "probe/text_cuts.h"
#include "probe/variables.h"

namespace probe {
namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds cancel_check{100};

struct Command {
  std::string program;
  std::vector<std::string> arguments;
  platform::Environment environment;
};

// A name with "=" or a NUL would set another variable than the one the entry names.
bool is_valid_variable_name(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

std::expected<Command, std::string> command_of(const json::object& entry) {
  Command command{expand_editor_variables(entry.at("command").get_string()), {}, platform::current_environment()};
  if (const json::value* args = entry.if_contains("args"); args && args->is_array()) {
    for (const auto& arg : args->get_array()) {
      if (arg.is_string()) command.arguments.push_back(expand_editor_variables(arg.get_string()));
    }
  }
  platform::set_variable(command.environment, "PATH", cleaned_path());
  if (const json::value* env = entry.if_contains("env"); env && env->is_object()) {
    for (const auto& variable : env->get_object()) {
      if (!is_valid_variable_name(variable.key())) {
        return std::unexpected("The environment variable name \"" + platform::repaired_utf8(variable.key()) +
                               "\" is not valid: a name can't be empty or hold \"=\" or a NUL character.");
      }
      if (variable.value().is_string()) {
        platform::set_variable(command.environment, std::string(variable.key()),
                               expand_editor_variables(variable.value().get_string()));
      }
    }
  }
  return command;
}

// Reads the child's output line by line; each line that is one JSON value goes to the channel.
// A line that is not UTF-8 ends the reading, as the end of the output does.
void read_messages(platform::ChildProcess& child, MessageChannel& channel) {
  std::string pending;
  char buffer[16384];
  bool readable = true;
  while (readable) {
    std::size_t got = child.read_output(buffer, sizeof buffer);
    if (got == 0) break;
    // Only the new bytes can hold the end of the line that is pending.
    std::size_t scan_from = pending.size();
    pending.append(buffer, got);
    std::size_t start = 0;
    for (auto end = pending.find('\n', scan_from); end != std::string::npos; end = pending.find('\n', start)) {
      std::string_view line(pending.data() + start, end - start);
      start = end + 1;
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!platform::is_valid_utf8(line)) {
        readable = false;
        break;
      }
      if (auto message = config::parse_json(line)) channel.send(std::move(*message));
    }
    pending.erase(0, start);
    if (pending.size() > most_message_bytes) {
      channel.fail(std::string(message_too_large));
      return;
    }
  }
  channel.close();
}

struct ErrorOutput {
  std::mutex mutex;
  std::condition_variable ended;
  std::string text;
  bool complete = false;
};

// Only the end of the error output is shown, so only the end is kept as it arrives.
void read_error_output(platform::ChildProcess& child, ErrorOutput& output, std::size_t kept) {
  char buffer[16384];
  while (std::size_t got = child.read_error(buffer, sizeof buffer)) {
    std::lock_guard lock(output.mutex);
    append_keeping_end(output.text, std::string_view(buffer, got), kept);
  }
  std::lock_guard lock(output.mutex);
  output.complete = true;
  output.ended.notify_all();
}

// Closes the child's input, gives it a moment to exit by itself, then ends it and whatever it
// started by force.
void stop_child(platform::ChildProcess& child, const StdioLimits& limits) {
  child.close_input();
  const auto deadline = Clock::now() + limits.grace;
  while (!child.has_exited() && Clock::now() < deadline) std::this_thread::sleep_for(limits.poll);
  child.kill_and_wait();
}

// What the child wrote to its error output by the time it ended (or shortly after).
std::string collect_error_output(ErrorOutput& output, const StdioLimits& limits) {
  std::unique_lock lock(output.mutex);
  output.ended.wait_for(lock, limits.error_output, [&] { return output.complete; });
  return last_bytes(platform::repaired_utf8(output.text), limits.kept_error_bytes);
}

std::string seconds_of(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

// One run of the server: the child, its two readers and what they read.
struct Run {
  explicit Run(platform::ChildProcess started) : child(std::move(started)) {}
  platform::ChildProcess child;
  MessageChannel messages;
  ErrorOutput error_output;
  std::thread output_reader;
  std::thread error_reader;
};

class StdioChannel : public Channel {
 public:
  StdioChannel(Command command, const StdioLimits& limits) : command_(std::move(command)), limits_(limits) {}
  ~StdioChannel() override { (void)finish(); }

  std::expected<void, platform::StartFailure> start() {
    auto child = platform::ChildProcess::start(command_.program, command_.arguments, command_.environment);
    if (!child) return std::unexpected(child.error());
    run_ = std::make_unique<Run>(std::move(*child));
    Run& run = *run_;
    run.output_reader = std::thread([&run] { read_messages(run.child, run.messages); });
    run.error_reader = std::thread([&run, this] { read_error_output(run.child, run.error_output, limits_.kept_error_bytes); });
    return {};
  }

  ExchangeResult exchange(const Outgoing& outgoing, const ServerRequestHandler& on_request) override {
    auto written = run_->child.write_input(config::to_compact_json(outgoing.message) + "\n");
    if (!written && !first_write_done_) {
      // A server that exits at once also closes its input, often before the write: once its
      // output has ended too, it is reported as the exit it is.
      auto after = wait_for(outgoing.answer_id.value_or(0), std::min<std::chrono::milliseconds>(limits_.initialize, std::chrono::seconds(1)), on_request);
      if (!after && after.error().kind == ExchangeFailure::Kind::closed) return std::unexpected(after.error());
      return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::closed, "Server closed its input immediately (" + written.error() + ")", 0});
    }
    first_write_done_ = true;
    if (!outgoing.answer_id) return std::nullopt;
    const std::string_view method = outgoing.message.at("method").get_string();
    const bool opening = method == "server/discover" || method == "initialize";
    auto answer = wait_for(*outgoing.answer_id, limit_for(method), on_request);
    if (!answer && opening && answer.error().kind == ExchangeFailure::Kind::timed_out) {
      // The server had the whole start-up time, probe included.
      answer.error().message = "No response after " + seconds_of(limits_.initialize) + "s. See the error output below.";
    }
    if (!answer) return std::unexpected(answer.error());
    return std::optional<json::value>(std::move(*answer));
  }

  std::optional<json::value> late_answer(std::int64_t id) override {
    drain();
    auto found = stash_.find(id);
    if (found == stash_.end()) return std::nullopt;
    return found->second;
  }

  bool probe_failure_means_handshake() const override { return true; }

  // The probe ended the server: it starts once more for the handshake, never again.
  bool restart() override {
    if (restarted_) return false;
    restarted_ = true;
    (void)finish();
    first_write_done_ = false;
    return start().has_value();
  }

  // Stops the server and answers what it wrote to its error output.
  std::string finish() {
    if (!run_) return {};
    stop_child(run_->child, limits_);
    std::string error_text = collect_error_output(run_->error_output, limits_);
    // A grandchild may still hold the pipes open: the readers stop here rather than wait for it.
    run_->child.stop_reading();
    run_->output_reader.join();
    run_->error_reader.join();
    run_.reset();
    return error_text;
  }

 private:
  // The server's start-up time covers the stateless probe and the handshake together. The probe
  // gets a part of it: a server of the earlier revisions may ignore it, and the handshake then
  // gets the rest.
  std::chrono::milliseconds limit_for(std::string_view method) {
    if (method == "server/discover" && !probe_started_) {
      probe_started_ = Clock::now();
      return std::min(limits_.probe, limits_.initialize / 4);
    }
    if (method == "server/discover" || method == "initialize") {
      if (!probe_started_) return limits_.initialize;
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *probe_started_);
      return std::max(limits_.initialize - spent, limits_.poll);
    }
    return method == "tools/call" ? limits_.call : limits_.tools;
  }

  std::expected<json::value, ExchangeFailure> wait_for(std::int64_t id, std::chrono::milliseconds limit,
                                                       const ServerRequestHandler& on_request) {
    if (auto stashed = stash_.extract(id)) return std::move(stashed.mapped());
    const auto deadline = Clock::now() + limit;
    json::value message;
    while (true) {
      // Woken now and then to notice a Cancel.
      switch (run_->messages.receive(std::min(deadline, Clock::now() + cancel_check), message)) {
        case MessageChannel::Status::message:
          if (is_answer(message, id)) return message;
          take_aside(message, on_request);
          break;
        case MessageChannel::Status::timed_out:
          if (platform::stop_requested()) return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::failed, std::string(cancelled_text), 0});
          if (Clock::now() < deadline) break;
          return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::timed_out,
                                                 "No response after " + seconds_of(limit) + "s. See the error output below.", 0});
        case MessageChannel::Status::closed:
          return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::closed,
                                                 "The server exited before answering. See the error output below.", 0});
        case MessageChannel::Status::failed:
          return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::failed, run_->messages.failure(), 0});
      }
    }
  }

  // A message that isn't the awaited answer: the server's own request is answered, another
  // answer is kept for late_answer, a notification is dropped.
  void take_aside(const json::value& message, const ServerRequestHandler& on_request) {
    if (is_server_request(message)) {
      if (on_request) (void)run_->child.write_input(config::to_compact_json(on_request(message.get_object())) + "\n");
      return;
    }
    const json::value* id = message.is_object() ? message.get_object().if_contains("id") : nullptr;
    if (id && id->is_int64() && stash_.size() < 64) stash_.emplace(id->get_int64(), message);
  }

  void drain() {
    json::value message;
    while (run_ && run_->messages.receive(Clock::now(), message) == MessageChannel::Status::message) take_aside(message, {});
  }

  Command command_;
  StdioLimits limits_;
  std::unique_ptr<Run> run_;
  std::map<std::int64_t, json::value> stash_;
  bool first_write_done_ = false;
  bool restarted_ = false;
  std::optional<Clock::time_point> probe_started_;
};

}  // namespace

const std::string& cleaned_path() {
  static const std::string cleaned = [] {
    std::string path = platform::environment_variable("PATH").value_or("");
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find(platform::path_list_separator(), start);
      std::string piece = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!piece.empty() && std::ranges::find(kept, piece) == kept.end()) kept.push_back(piece);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    std::string joined;
    for (const auto& piece : kept) joined += (joined.empty() ? "" : std::string(1, platform::path_list_separator())) + piece;
    return joined;
  }();
  return cleaned;
}

namespace {

// Where the search for a program went: the folders of the PATH its process gets (the first few).
std::string searched_folders(const platform::Environment& environment) {
  constexpr std::size_t shown = 6;
  // Windows spells it Path as often as PATH, and reads it either way.
  auto path = std::ranges::find_if(environment, [](const auto& variable) {
    return std::ranges::equal(variable.first, std::string_view("PATH"), [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
  });
  std::vector<std::string> folders;
  std::string_view list = path == environment.end() ? std::string_view() : std::string_view(path->second);
  while (!list.empty()) {
    auto end = list.find(platform::path_list_separator());
    if (auto folder = list.substr(0, end); !folder.empty()) folders.emplace_back(folder);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
  if (folders.empty()) return "PATH is empty";
  std::string text = "looked in PATH: ";
  for (std::size_t i = 0; i < std::min(folders.size(), shown); ++i) text += (i ? ", " : "") + folders[i];
  if (folders.size() > shown) text += " and " + std::to_string(folders.size() - shown) + " more";
  return text;
}

std::string not_found_text(const std::string& program, const platform::Environment& environment) {
  const bool has_folder = platform::path_from_utf8(program).has_parent_path();
  const std::string where = has_folder ? "there is no program at that path" : searched_folders(environment);
  return "Command \"" + program + "\" was not found (" + platform::repaired_utf8(where) +
         "). Install it (e.g. Node.js for npx, uv for uvx) or use its full path.";
}

}  // namespace

TestOutcome run_stdio_test(const json::object& entry, const StdioLimits& limits, const std::optional<ToolCall>& call) {
  const json::value* command_value = entry.if_contains("command");
  if (!command_value || !command_value->is_string()) return failed_outcome("No command");
  auto command = command_of(entry);
  if (!command) return failed_outcome(command.error());
  const std::string program = command->program;
  const std::string not_found = not_found_text(program, command->environment);
  StdioChannel channel(std::move(*command), limits);
  if (auto started = channel.start(); !started) {
    if (started.error().not_found) return failed_outcome(not_found);
    return failed_outcome("Could not start \"" + program + "\": " + started.error().reason);
  }
  TestOutcome outcome = converse(channel, call);
  outcome.stderr_text = channel.finish();
  return outcome;
}

}  // namespace probe
