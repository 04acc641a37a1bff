// Commented files after Morvane's changes, read by the clients' own readers: jsonc-parser (VS
// Code's parser) and the real `gemini mcp list` (npm @google/gemini-cli, tests/apps).
#include <gtest/gtest.h>

#include "linux/posix_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::changed;
using testing_support::outcome;
using testing_support::shell_output;
using testing_support::shell_quote;
using testing_support::TempHome;
using testing_support::write_file;

fs::path apps() { return fs::path(MORVANE_SOURCE_DIR) / "tests/apps"; }

TEST(CommentedFilesInterop, VsCodesParserFindsNoErrorAfterAnyChange) {
  TempHome home;
  home.grant("vscode");
  fs::path file = home.file(".config/Code/User/mcp.json");
  write_file(file, "{\n  // mine\n  \"servers\": {\n    /* a */\n    \"a\": {\"command\": \"a\"}, // note\n"
                   "    \"b\": {\"command\": \"b\"},\n  },\n  \"inputs\": [],\n}\n");
  const std::pair<std::string, std::string> steps[] = {
      {"save_server", R"("originalName": null, "name": "c", "entry": {"command": "c"})"},
      {"set_enabled", R"("name": "a", "enabled": false)"},
      {"save_server", R"("originalName": "b", "name": "bee", "entry": {"command": "b", "args": ["x"]})"},
      {"add_vscode_inputs", R"("inputs": [{"id": "k", "type": "promptString"}])"},
      {"delete_server", R"("name": "c")"},
      {"set_enabled", R"("name": "a", "enabled": true)"},
  };
  for (const auto& [command, args] : steps) {
    ASSERT_EQ(outcome(command, R"({"client": "vscode", )" + args + "}").find("ould"), std::string::npos) << command;
    EXPECT_EQ(shell_output("cd " + shell_quote(apps().string()) + " && node jsonc_errors.mjs " + shell_quote(file.string())),
              "ok\n")
        << command << "\n" << testing_support::read_file(file);
  }
}

TEST(CommentedFilesInterop, GeminiListsTheServersOfTheChangedFile) {
  TempHome home;
  home.grant("gemini");
  write_file(home.file(".gemini/settings.json"), "{\n\t// theme first\n\t\"theme\": \"Dracula\",\n\t\"mcpServers\": {\n"
                                                 "\t\t/* mine */\n\t\t\"a\": {\"command\": \"a\"}, // note\n"
                                                 "\t\t\"b\": {\"command\": \"b\"}\n\t}\n}\n");
  ASSERT_EQ(changed("set_enabled", R"({"client": "gemini", "name": "a", "enabled": false})"), "null");
  ASSERT_EQ(changed("save_server", R"({"client": "gemini", "originalName": null, "name": "c", "entry": {"command": "c"}})"),
            "null");
  ASSERT_EQ(changed("save_server", R"({"client": "gemini", "originalName": "b", "name": "bee", "entry": {"command": "b"}})"),
            "null");
  std::string listed = shell_output("cd " + shell_quote(home.root().string()) + " && HOME=" + shell_quote(home.home().string()) +
                           " " + shell_quote((apps() / "node_modules/.bin/gemini").string()) + " mcp list 2>&1");
  EXPECT_NE(listed.find("a: a  (stdio) - Blocked"), std::string::npos) << listed;
  EXPECT_NE(listed.find("bee: b  (stdio)"), std::string::npos) << listed;
  EXPECT_NE(listed.find("c: c  (stdio)"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("b: b "), std::string::npos) << listed;
  EXPECT_EQ(listed.find("rror"), std::string::npos) << listed;
}

}  // namespace
