// client_status, set_access and showing files in the file manager.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

TEST(ClientStatus, ReportsTheFileTestModeAndConsentWithoutTheGate) {
  TempHome home;
  write_file(home.file(".cursor/mcp.json"), "{}");
  EXPECT_EQ(parse(outcome("client_status", R"({"client": "cursor"})")),
            parse(R"({"config_path": )" + boost::json::serialize(boost::json::value(home.file(".cursor/mcp.json").string())) +
                  R"(, "config_exists": true, "claude_running": false, "claude_installed": false, "is_override": false, "access_granted": false, "off_in_store": true})"));
  home.grant("gemini");
  auto gemini = parse(outcome("client_status", R"({"client": "gemini"})"));
  EXPECT_EQ(gemini.at("config_exists"), false);
  // Gemini CLI switches a server off in its own file; Codex CLI with a flag in the entry.
  EXPECT_EQ(gemini.at("off_in_store"), false);
  EXPECT_EQ(parse(outcome("client_status", R"({"client": "codex"})")).at("off_in_store"), false);
  EXPECT_EQ(gemini.at("access_granted"), true);
  EXPECT_EQ(outcome("client_status", R"({"client": "Cursor"})"), "Unknown client \"Cursor\"");
  EXPECT_EQ(outcome("client_status", R"({"client": "claude-code:local:rel"})"), "Invalid project path \"rel\"");
}

TEST(SetAccess, StoresConsentPerAppAndKeepsOtherSettings) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", R"({"projects": {"cursor-projects": ["/x"]}, "access": {"vscode": true}})");
  const std::string anywhere = "claude-code:local:" + testing_support::absolute_folder("/anywhere");
  EXPECT_EQ(outcome("set_access", R"({"client": ")" + anywhere + R"(", "allowed": true})"), "null");
  EXPECT_EQ(outcome("set_access", R"({"client": "vscode", "allowed": false})"), "null");
  EXPECT_EQ(parse(read_file(home.data_dir() / "settings.json")),
            parse(R"({"projects": {"cursor-projects": ["/x"]}, "access": {"vscode": false, "claude-code": true}})"));
  EXPECT_EQ(parse(outcome("client_status", R"({"client": "vscode"})")).at("access_granted"), false);
  EXPECT_EQ(outcome("list_servers", R"({"client": ")" + anywhere + R"("})"), "[]");
  EXPECT_EQ(outcome("set_access", R"({"client": "claude-code:local:rel", "allowed": true})"),
            "Invalid project path \"rel\"");
}

TEST(SetAccess, ReplacesASettingsFileThatIsNotJsonAndUsesTestKeys) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", "not json");
  testing_support::set_env("KESTO_CURSOR_CONFIG", (home.root() / "copy/mcp.json").string());
  EXPECT_EQ(outcome("set_access", R"({"client": "cursor", "allowed": true})"), "null");
  EXPECT_EQ(read_file(home.data_dir() / "settings.json"), "{\n  \"access\": {\n    \"cursor-test\": true\n  }\n}");
  auto status = parse(outcome("client_status", R"({"client": "cursor"})"));
  EXPECT_EQ(status.at("is_override"), true);
  EXPECT_EQ(status.at("access_granted"), true);
  EXPECT_EQ(status.at("config_path").as_string(), (home.root() / "copy/mcp.json").string());
}

}  // namespace
