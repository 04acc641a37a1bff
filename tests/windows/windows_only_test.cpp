// What only Windows has: the known-folder service, its separators, and programs without an
// extension started through the command interpreter.
#include <gtest/gtest.h>

#include "platform/known_folders.h"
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

// Most such commands are batch files that hand their arguments on with %*. Under Wine the
// interpreter expands % again in what %* gives, which Windows doesn't; those cases are above.
TEST(CommandInterpreter, PassesArgumentsThroughABatchFileUnchanged) {
  TempHome home;
  write_file(home.root() / "echo-args.cmd", "@\"" + std::string(MORVANE_FAKE_STDIO_SERVER) + "\" %*\r\n");
  EXPECT_EQ(echoed((home.root() / "echo-args").string(), awkward_arguments), as_json(awkward_arguments));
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

}  // namespace
