// The application's data folder: settings reading and the one-time migration of the earlier folder.
#include <gtest/gtest.h>

#include "config/formats/json/json_writer.h"
#include "config/writes/app_data.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

TEST(AppSettings, AnythingButAnObjectReadsAsEmpty) {
  for (std::string text : {"", "[1]", "{", "\"x\"", "{\"access\": {}} trailing"}) {
    TempHome home;
    write_file(home.data_dir() / "settings.json", text);
    EXPECT_EQ(config::to_compact_json(config::read_app_settings(home.data_dir())), "{}") << text;
  }
}

TEST(AppSettings, AFolderTypedAtTheCommandLineIsStoredAsText) {
  TempHome home;
  home.grant("cursor");
  auto added = testing_support::run_morvane({"call", "add_project", R"({"appId": "cursor"})"}, "/home/u/caf\xe9\n");
  EXPECT_EQ(added.exit_code, 0) << added.err;
  EXPECT_EQ(added.out, "\"/home/u/caf\xef\xbf\xbd\"\n");
  EXPECT_EQ(testing_support::outcome("list_servers", R"({"client": "cursor"})"), "[]");
}

// Consents and remembered projects are the user's: a file the program can't parse is kept aside.
TEST(AppSettings, AnUnreadableSettingsFileIsSetAsideBeforeItIsReplaced) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", "{\"access\": {\"cursor\": true},");
  EXPECT_EQ(testing_support::outcome("set_access", R"({"client": "gemini", "allowed": true})"), "null");
  EXPECT_EQ(read_file(home.data_dir() / "settings.json"), "{\n  \"access\": {\n    \"gemini\": true\n  }\n}");
  auto names = testing_support::files_in(home.data_dir());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_TRUE(names[2].starts_with("settings.json.unreadable-")) << names[2];
  EXPECT_EQ(read_file(home.data_dir() / names[2]), "{\"access\": {\"cursor\": true},");
}

TEST(AppSettings, ASettingsPathThatIsAFolderSaysSo) {
  TempHome home;
  fs::create_directories(home.data_dir() / "settings.json");
  EXPECT_EQ(testing_support::outcome("set_access", R"({"client": "gemini", "allowed": true})"),
            "Settings file could not be read: " + testing_support::is_a_folder);
}

TEST(Migration, CopiesTheEarlierFolderWhenThereAreNoSettingsYet) {
  TempHome home;
  fs::path earlier = home.config_home() / "com.quindle.app";
  write_file(earlier / "settings.json", R"({"access": {"cursor": true}})");
  write_file(earlier / "disabled/cursor.json", R"({"version": 1, "disabled": {}})");
  write_file(earlier / "backups/cursor/mcp.20250101-010101.000.json", "{}");
  write_file(home.data_dir() / "disabled/cursor.json", "mine");
  config::migrate_earlier_data_folder();
  EXPECT_EQ(read_file(home.data_dir() / "settings.json"), R"({"access": {"cursor": true}})");
  EXPECT_EQ(read_file(home.data_dir() / "disabled/cursor.json"), "mine");
  EXPECT_EQ(read_file(home.data_dir() / "backups/cursor/mcp.20250101-010101.000.json"), "{}");
}

TEST(Migration, NeverRunsOnceSettingsExist) {
  TempHome home;
  fs::path earlier = home.config_home() / "com.quindle.app";
  write_file(earlier / "settings.json", R"({"access": {"cursor": true}})");
  write_file(earlier / "disabled/cursor.json", "{}");
  write_file(home.data_dir() / "settings.json", "{}");
  config::migrate_earlier_data_folder();
  EXPECT_EQ(read_file(home.data_dir() / "settings.json"), "{}");
  EXPECT_FALSE(fs::exists(home.data_dir() / "disabled"));
}

TEST(Migration, DoesNothingWithoutAnEarlierFolder) {
  TempHome home;
  write_file(home.config_home() / "com.quindle.app", "a file, not a folder");
  config::migrate_earlier_data_folder();
  EXPECT_FALSE(fs::exists(home.data_dir()));
}

TEST(Migration, RunsWheneverTheApplicationStarts) {
  TempHome home;
  write_file(home.config_home() / "com.quindle.app/settings.json", R"({"access": {"cursor": true}})");
  write_file(home.file(".cursor/mcp.json"), R"({"mcpServers": {"a": {}}})");
  auto result = testing_support::run_morvane({"call", "list_servers", R"({"client":"cursor"})"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "[{\"name\":\"a\",\"enabled\":true,\"entry\":{}}]\n");
}

}  // namespace
