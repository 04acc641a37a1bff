#include "lib/cli.h"

#include <future>
#include <iostream>
#include <iterator>
#include <string>

#include "app_identity.h"
#include "config/formats/json/json_reader.h"
#include "config/formats/json/json_writer.h"
#include "lib/commands.h"
#include "lib/dispatch.h"

namespace cli {
namespace {

namespace json = boost::json;

constexpr int exit_ok = 0;
constexpr int exit_command_failed = 1;
constexpr int exit_bad_call = 2;

void print_usage(std::ostream& out) {
  out << "Usage: morvane                     open the window\n"
         "       morvane call COMMAND [ARGS] run one command; ARGS is a JSON object (default {}), - reads it from "
         "standard input\n"
         "       morvane run --secret NAME[=KEY] ... -- COMMAND [ARGS...]\n"
         "                                   run a server with secrets from the keyring in its environment\n"
         "       morvane --version\n"
         "       morvane --help\n"
         "\nCommands:\n";
  for (const auto& command : commands::command_table()) out << "  " << command.name << '\n';
}

// The folder picker of the command line: one line from standard input, empty for none.
std::optional<std::string> ask_for_folder() {
  std::cerr << "Choose a project folder: " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::nullopt;
  return line;
}

std::expected<json::object, std::string> parse_arguments(std::string_view text) {
  std::string from_stdin;
  if (text == "-") {
    from_stdin.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    text = from_stdin;
  }
  auto parsed = config::parse_json(text);
  if (!parsed) {
    return std::unexpected("ARGS is not valid JSON (line " + std::to_string(parsed.error().line) + ", column " +
                           std::to_string(parsed.error().column) + "): " + parsed.error().reason);
  }
  if (!parsed->is_object()) return std::unexpected(std::string("ARGS must be a JSON object"));
  return std::move(parsed->get_object());
}

// The process ends right after an answer is written: freeing one of thousands of servers piece by
// piece would only delay that exit, so it is left to it.
commands::Answer* answer_left_to_exit = nullptr;

void leave_to_exit(commands::Answer answer) { answer_left_to_exit = new commands::Answer(std::move(answer)); }

int call(std::string_view name, std::string_view args_text) {
  auto args = parse_arguments(args_text);
  if (!args) {
    std::cerr << args.error() << '\n';
    return exit_bad_call;
  }
  commands::Host host{ask_for_folder, [](const std::string& text) { std::cerr << text << std::endl; }};
  std::promise<commands::Answer> answered;
  auto answer_future = answered.get_future();
  commands::run_command(name, std::move(*args), host,
                        [&answered](commands::Answer answer) { answered.set_value(std::move(answer)); });
  commands::Answer answer = answer_future.get();
  if (answer) {
    config::write_compact_json(*answer, [](std::string_view piece) {
      std::cout.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    std::cout << '\n';
    leave_to_exit(std::move(answer));
    return exit_ok;
  }
  std::cerr << answer.error().message << '\n';
  return answer.error().kind == commands::CallFailure::Kind::failed ? exit_command_failed : exit_bad_call;
}

}  // namespace

int run(std::span<const std::string_view> args) {
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << app_identity::version << '\n';
    return exit_ok;
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    print_usage(std::cout);
    return exit_ok;
  }
  if ((args.size() == 2 || args.size() == 3) && args[0] == "call") {
    return call(args[1], args.size() == 3 ? args[2] : "{}");
  }
  print_usage(std::cerr);
  return exit_bad_call;
}

}  // namespace cli
