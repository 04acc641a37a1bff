// What only Windows has: the known-folder service and its separators, programs started through
// the command interpreter, the shell revealing files, Claude Desktop's launcher, and the replacing
// rename that waits for a program holding the file.
#include <gtest/gtest.h>

#include <thread>

#include "platform/child_process.h"
#include "platform/known_folders.h"
#include "platform/windows/processes.h"
#include "probe/variables.h"
#include "probe_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::error_of;
using testing_support::parse;
using testing_support::TempHome;
using testing_support::write_file;

TEST(KnownFolders, ComeFromTheKnownFolderServiceWithoutATestHome) {
  testing_support::unset_env("MORVANE_TEST_HOME");
  auto profile = platform::profile_folder();
  auto roaming = platform::roaming_app_data();
  auto local = platform::local_app_data();
  ASSERT_TRUE(profile && roaming && local);
  EXPECT_TRUE(profile->is_absolute()) << profile->string();
  EXPECT_EQ(*roaming, *profile / "AppData" / "Roaming");
  EXPECT_EQ(*local, *profile / "AppData" / "Local");
}

TEST(Separators, AreTheWindowsOnes) {
  EXPECT_EQ(platform::path_list_separator(), ';');
  EXPECT_EQ(probe::expand_editor_variables("a${/}b${pathSeparator}c"), "a\\b\\c");
  EXPECT_TRUE(platform::is_absolute_folder_text("C:\\Users\\u"));
  EXPECT_TRUE(platform::is_absolute_folder_text("\\\\server\\share"));
  EXPECT_FALSE(platform::is_absolute_folder_text("/home/u"));
}

// The arguments the fake server reports, given to it through the command interpreter.
json::value echoed(const std::string& command, const std::vector<std::string>& arguments) {
  json::array args{"echo-args"};
  for (const auto& argument : arguments) args.emplace_back(argument);
  auto result = testing_support::run_entry(json::serialize(json::object{{"command", command}, {"args", args}}));
  EXPECT_EQ(result.at("ok"), true) << error_of(result) << result.at("stderr");
  std::string err(result.at("stderr").as_string());
  return parse(err.substr(0, err.find('\n')));
}

json::array as_json(const std::vector<std::string>& words) { return json::array(words.begin(), words.end()); }

// Characters the command interpreter takes as its own (the BatBadBut class of faults): & and |
// would start another command, % would expand a variable.
const std::vector<std::string> awkward_arguments = {
    "plain", "with space", "a&b", "x|y", "^c", "<in>", "q\"t", "a\\\"b", "back\\", "!x!", "", "@scope/pkg@1.0"};

// A command without an extension (npx, uvx) runs through the command interpreter.
TEST(CommandInterpreter, PassesEveryArgumentUnchanged) {
  std::string bare = std::string(MORVANE_FAKE_STDIO_SERVER);
  bare.erase(bare.size() - 4);  // without ".exe": found by the interpreter
  std::vector<std::string> arguments = awkward_arguments;
  for (std::string percent : {"100%", "%PATH%", "%%", "%cd:~,%"}) arguments.push_back(percent);
  EXPECT_EQ(echoed(bare, arguments), as_json(arguments));
}

// Most such commands are batch files that hand their arguments on with %*. Wine's interpreter
// expands % once more in what %* gives, so the % cases are tested directly above.
TEST(CommandInterpreter, PassesArgumentsThroughABatchFileUnchanged) {
  TempHome home;
  write_file(home.root() / "echo-args.cmd", "@\"" + std::string(MORVANE_FAKE_STDIO_SERVER) + "\" %*\r\n");
  EXPECT_EQ(echoed((home.root() / "echo-args").string(), awkward_arguments), as_json(awkward_arguments));
}

// A batch file named with its extension is still run by the interpreter, which reads the whole
// command line again: an argument can't end the command and start another (BatBadBut).
TEST(CommandInterpreter, PassesArgumentsToANamedBatchFileUnchanged) {
  TempHome home;
  const std::string marker = (home.root() / "marked").string();
  write_file(home.root() / "marker.cmd", "@echo marked> \"" + marker + "\"\r\n");
  std::vector<std::string> arguments = awkward_arguments;
  for (const std::string& breakout : {"R&" + (home.root() / "marker.cmd").string(), "\"&" + (home.root() / "marker.cmd").string() + "&\""}) {
    arguments.push_back(breakout);
  }
  for (std::string extension : {".cmd", ".bat", ".CMD"}) {
    const fs::path batch = home.root() / ("echo-args" + extension);
    write_file(batch, "@\"" + std::string(MORVANE_FAKE_STDIO_SERVER) + "\" %*\r\n");
    EXPECT_EQ(echoed(batch.string(), arguments), as_json(arguments)) << extension;
    EXPECT_FALSE(fs::exists(marker)) << extension;
  }
}

TEST(CommandInterpreter, RefusesAnArgumentWithALineBreak) {
  auto result = testing_support::run_entry(R"({"command": "npx", "args": ["a\nwhoami"]})");
  EXPECT_EQ(error_of(result), "Could not start \"npx\": an argument holds a line break, which the command "
                              "interpreter would take as the end of the command");
}

// A bare program that isn't installed is the interpreter's to report: its complaint is the
// error output and the server counts as having exited.
TEST(CommandInterpreter, ReportsAMissingBareProgramThroughItsOwnComplaint) {
  auto result = testing_support::run_entry(R"({"command": "no-such-program-here"})");
  EXPECT_EQ(error_of(result), "The server exited before answering. See the error output below.");
  EXPECT_NE(result.at("stderr").as_string().find("no-such-program-here"), boost::json::string::npos)
      << result.at("stderr");
}


// The shell is asked and answers at once; what File Explorer would show can't be seen here.
TEST(Reveal, AsksTheShellAndAnswersAtOnce) {
  TempHome home;
  home.grant("cursor");
  write_file(home.file(".cursor/mcp.json"), "{}");
  for (std::string command : {"reveal_config", "reveal_backups"}) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(testing_support::outcome(command, R"({"client": "cursor"})"), "null") << command;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << command;
  }
}


// In the layout tasklist /FI "IMAGENAME eq Claude.exe" /NH prints on Windows; Wine's tasklist prints
// nothing at all, so the parsing is tested on these.
TEST(Tasklist, ShowsClaudeOnlyOnALineOfItsOwnImage) {
  const std::pair<std::string, bool> cases[] = {
      {"\r\nClaude.exe                   14204 Console                    1    182,516 K\r\n", true},
      {"\r\nclaude.exe                   14204 Console                    1    182,516 K\r\n"
       "claude.exe                   9936 Console                    1     98,220 K\r\n", true},
      {"INFO: No tasks are running which match the specified criteria.\r\n", false},
      {"\r\nNotClaude.exe                 77 Console                    1      1,000 K\r\n", false},
      {"\r\nClaude.exe.bak                77 Console                    1      1,000 K\r\n", false},
      {"", false},
  };
  for (const auto& [output, shown] : cases) EXPECT_EQ(platform::windows::tasklist_shows(output, "Claude.exe"), shown) << output;
}

// Claude Desktop is started from LocalAppData\AnthropicClaude\claude.exe.
TEST(RestartClaude, StartsTheInstalledLauncherOrSaysToUseTheStartMenu) {
  TempHome home;
  home.grant("claude-desktop");
  EXPECT_EQ(testing_support::outcome("restart_claude"),
            "Claude was closed but couldn't be reopened automatically. Open it from the Start menu.");
  fs::path launcher = home.home() / "AppData" / "Local" / "AnthropicClaude" / "claude.exe";
  fs::create_directories(launcher.parent_path());
  fs::copy_file(MORVANE_FAKE_STDIO_SERVER, launcher);
  fs::path started = home.root() / "started";
  testing_support::set_env("FAKE_SERVER_STARTED", started.string());
  auto answer = testing_support::outcome("restart_claude");
  testing_support::unset_env("FAKE_SERVER_STARTED");
  EXPECT_TRUE(parse(answer).is_number()) << answer;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(fs::exists(started));
}


// Another program holding the file open (without sharing deletion) makes the replacing rename
// fail for a moment: the write waits up to two seconds for it, then gives up and changes nothing.
TEST(ReplacingRename, WaitsForAProgramHoldingTheFileOpen) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.file(".cursor/mcp.json");
  write_file(file, R"({"mcpServers": {}})");
  auto save = [](const std::string& name) {
    return testing_support::changed("save_server", R"({"client": "cursor", "originalName": null, "name": ")" + name +
                                                       R"(", "entry": {"command": "x"}})");
  };
  for (int hold_ms : {700, 4000}) {
    fs::remove(file.string() + ".held");
    auto holder = platform::ChildProcess::start(MORVANE_FAKE_STDIO_SERVER, {"hold", file.string(), std::to_string(hold_ms)},
                                                platform::current_environment());
    ASSERT_TRUE(holder.has_value());
    while (!fs::exists(file.string() + ".held")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto started = std::chrono::steady_clock::now();
    auto saved = save("s" + std::to_string(hold_ms));
    auto waited = std::chrono::steady_clock::now() - started;
    if (hold_ms < 2000) {
      EXPECT_EQ(saved, "null");
      EXPECT_GE(waited, std::chrono::milliseconds(300));
      EXPECT_TRUE(parse(testing_support::read_file(file)).at("mcpServers").as_object().contains("s700"));
    } else {
      EXPECT_TRUE(saved.starts_with("Could not write ")) << saved;
      EXPECT_GE(waited, std::chrono::milliseconds(1900));
      EXPECT_FALSE(parse(testing_support::read_file(file)).at("mcpServers").as_object().contains("s4000"));
    }
  }
}

}  // namespace
