// client_status, set_access and showing files in the file manager.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
  write_file(home.home() / ".cursor/mcp.json", "{}");
  EXPECT_EQ(parse(outcome("client_status", R"({"client": "cursor"})")),
            parse(R"({"config_path": ")" + (home.home() / ".cursor/mcp.json").string() +
                  R"(", "config_exists": true, "claude_running": false, "is_override": false, "access_granted": false})"));
  home.grant("gemini");
  auto gemini = parse(outcome("client_status", R"({"client": "gemini"})"));
  EXPECT_EQ(gemini.at("config_exists"), false);
  EXPECT_EQ(gemini.at("access_granted"), true);
  EXPECT_EQ(outcome("client_status", R"({"client": "Cursor"})"), "Unknown client \"Cursor\"");
  EXPECT_EQ(outcome("client_status", R"({"client": "claude-code:local:rel"})"), "Invalid project path \"rel\"");
}

TEST(SetAccess, StoresConsentPerAppAndKeepsOtherSettings) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", R"({"projects": {"cursor-projects": ["/x"]}, "access": {"vscode": true}})");
  EXPECT_EQ(outcome("set_access", R"({"client": "claude-code:local:/anywhere", "allowed": true})"), "null");
  EXPECT_EQ(outcome("set_access", R"({"client": "vscode", "allowed": false})"), "null");
  EXPECT_EQ(parse(read_file(home.data_dir() / "settings.json")),
            parse(R"({"projects": {"cursor-projects": ["/x"]}, "access": {"vscode": false, "claude-code": true}})"));
  EXPECT_EQ(parse(outcome("client_status", R"({"client": "vscode"})")).at("access_granted"), false);
  EXPECT_EQ(outcome("list_servers", R"({"client": "claude-code:local:/anywhere"})"), "[]");
  EXPECT_EQ(outcome("set_access", R"({"client": "claude-code:local:rel", "allowed": true})"),
            "Invalid project path \"rel\"");
}

TEST(SetAccess, ReplacesASettingsFileThatIsNotJsonAndUsesTestKeys) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", "not json");
  setenv("KESTO_CURSOR_CONFIG", (home.root() / "copy/mcp.json").c_str(), 1);
  EXPECT_EQ(outcome("set_access", R"({"client": "cursor", "allowed": true})"), "null");
  EXPECT_EQ(read_file(home.data_dir() / "settings.json"), "{\n  \"access\": {\n    \"cursor-test\": true\n  }\n}");
  auto status = parse(outcome("client_status", R"({"client": "cursor"})"));
  EXPECT_EQ(status.at("is_override"), true);
  EXPECT_EQ(status.at("access_granted"), true);
  EXPECT_EQ(status.at("config_path").as_string(), (home.root() / "copy/mcp.json").string());
}

TEST(SetAccess, CreatesASettingsFileOnlyTheUserCanRead) {
  TempHome home;
  EXPECT_EQ(outcome("set_access", R"({"client": "cursor", "allowed": true})"), "null");
  struct stat info {};
  stat((home.data_dir() / "settings.json").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  stat(home.data_dir().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(read_file(home.data_dir() / "settings.json"), "{\n  \"access\": {\n    \"cursor\": true\n  }\n}\n");
}

// A stand-in for the desktop's opener that records the folder it was asked to open.
struct FakeOpener : TempHome {
  fs::path bin = root() / "bin";
  fs::path record = root() / "opened";
  std::string saved_path = std::getenv("PATH");
  FakeOpener() {
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
  }
  ~FakeOpener() { setenv("PATH", saved_path.c_str(), 1); }
};

TEST(Reveal, WithoutASessionBusOpensTheFolderWithXdgOpen) {
  FakeOpener home;
  home.grant("cursor");
  EXPECT_EQ(outcome("reveal_config", R"({"client": "cursor"})"), "null");
  write_file(home.home() / ".cursor/mcp.json", "{}");
  EXPECT_EQ(outcome("reveal_config", R"({"client": "cursor"})"), "null");
  EXPECT_EQ(outcome("reveal_backups", R"({"client": "cursor"})"), "null");
  EXPECT_TRUE(fs::is_directory(home.data_dir() / "backups/cursor"));
  EXPECT_EQ(read_file(home.record), home.home().string() + "\n" + (home.home() / ".cursor").string() + "\n" +
                                        (home.data_dir() / "backups/cursor").string() + "\n");
  EXPECT_EQ(outcome("reveal_backups", R"({"client": "vscode"})"), "ACCESS_NOT_GRANTED");
}

TEST(Reveal, SaysSoWhenThereIsNoFileManager) {
  FakeOpener home;
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(outcome("reveal_config", R"({"client": "cursor"})"), "No file manager is available: xdg-open was not found");
}

}  // namespace
