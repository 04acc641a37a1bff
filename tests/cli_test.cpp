// `morvane call` and the other command-line forms, run as a real process.
#include <gtest/gtest.h>

#include "support.h"

namespace {

using testing_support::run_morvane;
using testing_support::TempHome;
using testing_support::write_file;

TEST(CommandLine, PrintsTheResultAsCompactJsonOnOneLine) {
  TempHome home;
  home.grant("gemini");
  write_file(home.file(".gemini/settings.json"),
             R"({"mcpServers": {"b": {"url": "https://x/é", "n": 1.50}, "a": {"command": "uvx"}},
                 "mcp": {"excluded": ["b"]}})");
  auto result = run_morvane({"call", "list_servers", R"({"client": "gemini"})"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out,
            "[{\"name\":\"a\",\"enabled\":true,\"entry\":{\"command\":\"uvx\"}},"
            "{\"name\":\"b\",\"enabled\":false,\"entry\":{\"url\":\"https://x/é\",\"n\":1.5}}]\n");
  EXPECT_EQ(result.err, "");
}

TEST(CommandLine, ReadsArgumentsFromStandardInput) {
  TempHome home;
  home.grant("cursor");
  auto result = run_morvane({"call", "list_servers", "-"}, R"({"client": "cursor"})");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "[]\n");
}

struct Exit {
  std::vector<std::string> args;
  int code;
  std::string err;
};

TEST(CommandLine, ExitsWithOneForACommandErrorAndTwoForACallThatCannotBeMade) {
  TempHome home;
  const Exit cases[] = {
      {{"call", "list_servers", R"({"client": "cursor"})"}, 1, "ACCESS_NOT_GRANTED\n"},
      {{"call", "set_enabled"}, 2, "Invalid arguments for set_enabled: missing \"client\"\n"},
      {{"call", "List_servers"}, 2, "Unknown command \"List_servers\"\n"},
      {{"call", "list_servers", "[]"}, 2, "ARGS must be a JSON object\n"},
      {{"call", "list_servers", "{client}"}, 2, "ARGS is not valid JSON (line 1, column 2): unexpected character 'c'\n"},
      {{"call", "test_server"}, 2, "Invalid arguments for test_server: missing \"entry\"\n"},
  };
  for (const auto& c : cases) {
    auto result = run_morvane(c.args);
    EXPECT_EQ(result.exit_code, c.code) << c.args[1];
    EXPECT_EQ(result.err, c.err) << c.args[1];
    EXPECT_EQ(result.out, "") << c.args[1];
  }
}

TEST(CommandLine, ReportsItsVersionAndListsTheCommands) {
  TempHome home;
  EXPECT_EQ(run_morvane({"--version"}).out, "0.1.0\n");
  auto help = run_morvane({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("morvane call COMMAND [ARGS]"), std::string::npos);
  EXPECT_NE(help.out.find("  claude_connection_status\n"), std::string::npos);
  EXPECT_NE(help.out.find("  reveal_backups\n"), std::string::npos);
}

}  // namespace

namespace {

}  // namespace
