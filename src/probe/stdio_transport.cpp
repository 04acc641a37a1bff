#include "probe/stdio_transport.h"

#include <mutex>
#include <thread>

#include "config/json_reader.h"
#include "config/json_writer.h"
#include "platform/child_process.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/text.h"
#include "probe/message_channel.h"
#include "probe/text_cuts.h"
#include "probe/variables.h"

namespace probe {
namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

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

std::expected<json::value, std::string> wait_for_response(MessageChannel& channel, std::int64_t id,
                                                          std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  json::value message;
  while (true) {
    switch (channel.receive(deadline, message)) {
      case MessageChannel::Status::message:
        if (is_answer(message, id)) return message;
        break;
      case MessageChannel::Status::timed_out:
        return std::unexpected("No response after " +
                               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                               "s. See the error output below.");
      case MessageChannel::Status::closed:
        return std::unexpected(std::string("The server exited before answering. See the error output below."));
      case MessageChannel::Status::failed:
        return std::unexpected(channel.failure());
    }
  }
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

TestOutcome talk_to(platform::ChildProcess& child, const StdioLimits& limits) {
  MessageChannel channel;
  ErrorOutput error_output;
  std::thread output_reader([&] { read_messages(child, channel); });
  std::thread error_reader([&] { read_error_output(child, error_output, limits.kept_error_bytes); });
  TestOutcome outcome = run_handshake([&](const json::object& message, std::optional<std::int64_t> id)
                                          -> std::expected<std::optional<json::value>, std::string> {
    auto written = child.write_input(config::to_compact_json(message) + "\n");
    if (!written && id == 1) {
      // A server that exits at once also closes its input, often before the write: once its
      // output has ended too, it is reported as the exit it is.
      auto after = wait_for_response(channel, 1, std::min<std::chrono::milliseconds>(limits.initialize, std::chrono::seconds(1)));
      if (!after && after.error().starts_with("The server exited")) return std::unexpected(after.error());
      return std::unexpected("Server closed its input immediately (" + written.error() + ")");
    }
    if (!id) return std::nullopt;
    auto answer = wait_for_response(channel, *id, *id == 1 ? limits.initialize : limits.tools);
    if (!answer) return std::unexpected(answer.error());
    return std::optional<json::value>(std::move(*answer));
  });
  stop_child(child, limits);
  outcome.stderr_text = collect_error_output(error_output, limits);
  // A grandchild may still hold the pipes open: the readers stop here rather than wait for it.
  child.stop_reading();
  output_reader.join();
  error_reader.join();
  return outcome;
}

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

TestOutcome run_stdio_test(const json::object& entry, const StdioLimits& limits) {
  const json::value* command_value = entry.if_contains("command");
  if (!command_value || !command_value->is_string()) return failed_outcome("No command");
  auto command = command_of(entry);
  if (!command) return failed_outcome(command.error());
  auto child = platform::ChildProcess::start(command->program, command->arguments, command->environment);
  if (!child) {
    if (child.error().not_found) {
      return failed_outcome("Command \"" + command->program +
                            "\" was not found. Install it (e.g. Node.js for npx, uv for uvx) or use its full path.");
    }
    return failed_outcome("Could not start \"" + command->program + "\": " + child.error().reason);
  }
  return talk_to(*child, limits);
}

}  // namespace probe
