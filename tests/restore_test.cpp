// list_backups and restore_backup, including the MCP-only restore of Claude Code's settings file.
#include <gtest/gtest.h>

#include "config/formats/json/json_writer.h"
#include "platform/files.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::files_in;
using testing_support::changed;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

std::string restore(const std::string& client, const std::string& file_name) {
  return changed("restore_backup", R"({"client": ")" + client + R"(", "fileName": ")" + file_name + "\"}");
}

TEST(ListBackups, ListsNewestFirstWithSizeAndTime) {
  TempHome home;
  home.grant("cursor");
  EXPECT_EQ(outcome("list_backups", R"({"client": "cursor"})"), "[]");
  fs::path backups = home.data_dir() / "backups/cursor";
  write_file(backups / "mcp.20260101-000000.000.json", "{}");
  write_file(backups / "mcp.20260102-000000.000.json", "{\"a\": 1}");
  write_file(backups / "notes.txt", "x");
  write_file(backups / ".json", "x");
  fs::create_directories(backups / "folder.JSON");
  auto listed = parse(outcome("list_backups", R"({"client": "cursor"})")).as_array();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].at("file_name"), "mcp.20260102-000000.000.json");
  EXPECT_EQ(listed[0].at("size"), 8);
  auto written = platform::modified_at(backups / "mcp.20260102-000000.000.json").value();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(written.time_since_epoch()).count();
  EXPECT_EQ(listed[0].at("modified_ms").to_number<std::int64_t>(), ms);
  EXPECT_EQ(listed[1].at("file_name"), "mcp.20260101-000000.000.json");
}

TEST(RestoreBackup, RefusesNamesThatReachOutsideTheFolder) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.file(".cursor/mcp.json");
  write_file(file, R"({"mcpServers": {}})");
  write_file(home.data_dir() / "backups/secret.json", R"({"mcpServers": {"evil": {}}})");
  fs::create_directories(home.data_dir() / "backups/cursor/folder.json");
  const std::pair<std::string, std::string> cases[] = {
      {"../secret.json", "Invalid backup name"},
      {"a/b.json", "Invalid backup name"},
      {"a\\\\b.json", "Invalid backup name"},
      {".hidden.json", "Invalid backup name"},
      {"C:x.json", "Invalid backup name"},
      {"mcp.json:stream", "Invalid backup name"},
      {"mcp\\u0000.json", "Invalid backup name"},
      {"", "Backup not found"},
      {"missing.json", "Backup not found"},
      {"folder.json", "Backup not found"},
  };
  for (const auto& [name, message] : cases) EXPECT_EQ(restore("cursor", name), message) << name;
  EXPECT_EQ(read_file(file), R"({"mcpServers": {}})");
}

TEST(RestoreBackup, BacksUpTheCurrentFileFirstSoItHeadsTheList) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.file(".cursor/mcp.json");
  write_file(file, "{\"mcpServers\": {\"now\": {}}}\n");
  write_file(home.data_dir() / "backups/cursor/mcp.20200101-000000.000.json", R"({"mcpServers": {"then": {}}, "x": 1})");
  EXPECT_EQ(restore("cursor", "mcp.20200101-000000.000.json"), "null");
  EXPECT_EQ(read_file(file), R"({"mcpServers": {"then": {}}, "x": 1})");
  auto listed = parse(outcome("list_backups", R"({"client": "cursor"})")).as_array();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(std::string(listed[0].at("file_name").as_string()).starts_with("mcp.20"));
  EXPECT_EQ(read_file(home.data_dir() / "backups/cursor" / std::string(listed[0].at("file_name").as_string())),
            "{\"mcpServers\": {\"now\": {}}}\n");
}

TEST(RestoreBackup, RefusesABackupThatIsNotAnObjectAndChangesNothing) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.file(".cursor/mcp.json");
  write_file(file, "{}");
  write_file(home.data_dir() / "backups/cursor/mcp.1.json", "[]");
  write_file(home.data_dir() / "backups/cursor/mcp.2.json", "{,}");
  EXPECT_EQ(restore("cursor", "mcp.1.json"), "Backup must contain a JSON object at the top level");
  EXPECT_EQ(restore("cursor", "mcp.2.json"),
            "Backup is not valid JSON (line 1, column 2): unexpected character ','. Fix it or restore a backup; "
            "nothing was changed.");
  EXPECT_EQ(read_file(file), "{}");
  EXPECT_EQ(files_in(home.data_dir() / "backups/cursor").size(), 2u);
}

TEST(RestoreBackup, PutsBackOnlyTheMcpPartsOfClaudeCodesSettings) {
  TempHome home;
  home.grant("claude-code");
  fs::path file = home.file(".claude.json");
  write_file(file, R"({
    "numStartups": 90, "mcpServers": {"now": {}}, "theme": "dark",
    "projects": {
      "/a": {"history": ["new"], "mcpServers": {"a-now": {}}, "enabledMcpjsonServers": ["e"]},
      "/c": {"history": ["c"], "disabledMcpjsonServers": ["d"]},
      "/d": "odd"
    }})");
  write_file(home.data_dir() / "backups/claude-code/claude.1.json", R"({
    "numStartups": 3, "theme": "light",
    "projects": {
      "/b": {"history": ["old b"], "mcpServers": {"b-then": {}}},
      "/a": {"history": ["old"], "mcpServers": {"a-then": {}}, "disabledMcpjsonServers": ["x"]},
      "/d": {"mcpServers": {"d": {}}}
    }})");
  EXPECT_EQ(restore("claude-code", "claude.1.json"), "null");
  EXPECT_EQ(parse(read_file(file)), parse(R"({
    "numStartups": 90, "theme": "dark",
    "projects": {
      "/a": {"history": ["new"], "mcpServers": {"a-then": {}}, "disabledMcpjsonServers": ["x"]},
      "/c": {"history": ["c"]},
      "/d": "odd",
      "/b": {"mcpServers": {"b-then": {}}}
    }})"));
  auto restored = read_file(file);
  EXPECT_LT(restored.find("numStartups"), restored.find("theme"));
  EXPECT_LT(restored.find("\"/a\""), restored.find("\"/c\""));
  EXPECT_LT(restored.find("\"/d\""), restored.find("\"/b\""));
}

}  // namespace

namespace {

TEST(RestoreBackup, RefusesAnEmptyBackupAndChangesNothing) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.file(".cursor/mcp.json");
  write_file(file, R"({"mcpServers": {"a": {"command": "x"}}})");
  for (std::string_view empty : {"", " \n"}) {
    write_file(home.data_dir() / "backups/cursor/mcp.1.json", empty);
    EXPECT_EQ(restore("cursor", "mcp.1.json"),
              "The backup mcp.1.json is empty, so it can't be restored; nothing was changed. Choose another backup.");
  }
  EXPECT_EQ(read_file(file), R"({"mcpServers": {"a": {"command": "x"}}})");
}

// A broken current file is the moment a restore is for: it is backed up as it is and replaced.
TEST(RestoreBackup, WorksWhateverTheCurrentFileHolds) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"cursor", ".cursor/mcp.json", R"({"mcpServers": {,})"},
      {"gemini", ".gemini/settings.json", "[]"},
      {"cursor", ".cursor/mcp.json", "\xff\xfe not text"},
  };
  for (const auto& [client, relative, broken] : cases) {
    TempHome home;
    home.grant(client);
    fs::path file = home.home() / relative;
    write_file(file, broken);
    fs::path backups = home.data_dir() / "backups" / client;
    write_file(backups / "old.1.json", R"({"mcpServers": {"kept": {"command": "x"}}})");
    EXPECT_EQ(restore(client, "old.1.json"), "null") << broken;
    EXPECT_EQ(parse(read_file(file)), parse(R"({"mcpServers": {"kept": {"command": "x"}}})")) << broken;
    auto names = files_in(backups);
    std::erase(names, "old.1.json");
    ASSERT_EQ(names.size(), 1u) << broken;
    EXPECT_EQ(read_file(backups / names[0]), broken);
  }
}

TEST(RestoreBackup, SaysClaudeCodesSettingsMustBeValidToMergeInto) {
  TempHome home;
  home.grant("claude-code");
  fs::path file = home.file(".claude.json");
  write_file(file, R"({"history": [,]})");
  write_file(home.data_dir() / "backups/claude-code/claude.1.json", R"({"mcpServers": {}})");
  EXPECT_EQ(restore("claude-code", "claude.1.json"),
            "A restore puts back only the servers of Claude Code's settings file and keeps the rest, so the current "
            "file must be valid to merge into. Config file is not valid JSON (line 1, column 14): unexpected "
            "character ','. Fix it or restore a backup; nothing was changed.");
  EXPECT_EQ(read_file(file), R"({"history": [,]})");
}

}  // namespace

namespace {

std::string changes_of(const std::string& client, const std::string& file_name) {
  return outcome("backup_changes", R"({"client": ")" + client + R"(", "fileName": ")" + file_name + "\"}");
}

// What a restore would do, by name, as the panel shows it before and in place of restoring.
TEST(BackupChanges, NamesWhatARestoreWouldAddRemoveAndChange) {
  struct Case {
    std::string client, relative, now, backup, expected;
  };
  const Case cases[] = {
      {"cursor", ".cursor/mcp.json",
       R"({"mcpServers": {"same": {"command": "x"}, "edited": {"command": "new"}, "added-since": {"command": "y"}}})",
       R"({"mcpServers": {"same": {"command": "x"}, "edited": {"command": "old"}, "gone": {"url": "https://a"}}})",
       R"({"adds": ["gone"], "removes": ["added-since"], "changes": ["edited"]})"},
      // Claude Code's user servers: the projects and the rest of the file are not the user list.
      {"claude-code", ".claude.json",
       R"({"mcpServers": {"a": {"command": "x"}}, "theme": "dark", "projects": {"/p": {"mcpServers": {"p": {}}}}})",
       R"({"mcpServers": {"a": {"command": "x"}}, "theme": "light"})",
       R"({"adds": [], "removes": [], "changes": []})"},
      // The same server switched off in Gemini's own list since then changes its state.
      {"gemini", ".gemini/settings.json",
       R"({"mcpServers": {"a": {"command": "x"}}, "mcp": {"excluded": ["a"]}})",
       R"({"mcpServers": {"a": {"command": "x"}}})",
       R"({"adds": [], "removes": [], "changes": ["a"]})"},
      {"cursor", ".cursor/mcp.json", R"({"mcpServers": {,})", R"({"mcpServers": {"kept": {"command": "x"}}})",
       R"({"adds": ["kept"], "removes": [], "changes": [], "unreadable": "Config file is not valid JSON (line 1, column 17): unexpected character ','. Fix it or restore a backup; nothing was changed."})"},
  };
  for (const Case& c : cases) {
    TempHome home;
    home.grant(c.client);
    write_file(home.home() / c.relative, c.now);
    write_file(home.data_dir() / "backups" / c.client / "old.1.json", c.backup);
    EXPECT_EQ(parse(changes_of(c.client, "old.1.json")), parse(c.expected)) << c.client << " " << c.now;
    EXPECT_EQ(read_file(home.home() / c.relative), c.now);
  }
}

TEST(BackupChanges, FailsAsARestoreWould) {
  TempHome home;
  home.grant("cursor");
  write_file(home.file(".cursor/mcp.json"), "{}");
  write_file(home.data_dir() / "backups/cursor/empty.1.json", "");
  EXPECT_EQ(changes_of("cursor", "../x.json"), "Invalid backup name");
  EXPECT_EQ(changes_of("cursor", "missing.json"), "Backup not found");
  EXPECT_EQ(changes_of("cursor", "empty.1.json"),
            "The backup empty.1.json is empty, so it can't be restored; nothing was changed. Choose another backup.");
}

}  // namespace
