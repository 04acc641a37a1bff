// Where each client's files are, test mode, store keys and the resolution of plain client keys.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/registry.h"
#include "support.h"

namespace {

using testing_support::TempHome;

struct PlainTarget {
  std::string key;
  std::string config;  // relative to the home folder
  std::string store;   // relative to the data folder
  std::string servers_key;
  bool native;
  bool claude_settings;
};

TEST(Registry, ResolvesEachClientToItsDefaultFiles) {
  TempHome home;
  const PlainTarget cases[] = {
      {"claude-desktop", ".config/Claude/claude_desktop_config.json", "disabled/claude-desktop.json", "mcpServers",
       false, false},
      {"claude-code", ".claude.json", "disabled/claude-code-user.json", "mcpServers", false, true},
      {"cursor", ".cursor/mcp.json", "disabled/cursor.json", "mcpServers", false, false},
      {"vscode", ".config/Code/User/mcp.json", "disabled/vscode.json", "servers", false, false},
      {"gemini", ".gemini/settings.json", "disabled/gemini.json", "mcpServers", true, false},
  };
  for (const auto& c : cases) {
    auto target = config::resolve_target(c.key);
    ASSERT_TRUE(target.has_value()) << c.key;
    EXPECT_EQ(target->config_path, home.file(c.config));
    EXPECT_EQ(target->disabled_store_path, home.data_dir() / c.store);
    EXPECT_EQ(target->backups_dir, home.data_dir() / "backups" / c.key);
    EXPECT_EQ(target->servers_path, config::KeyPath{c.servers_key});
    EXPECT_EQ(target->claude_settings_file, c.claude_settings);
    ASSERT_EQ(target->native_disable.has_value(), c.native) << c.key;
    if (c.native) {
      EXPECT_EQ(target->native_disable->file, target->config_path);
      EXPECT_EQ(target->native_disable->key_path, (config::KeyPath{"mcp", "excluded"}));
      EXPECT_EQ(target->native_disable->backups_dir, target->backups_dir);
    }
  }
}

TEST(Registry, AnOverrideSwitchesTestModeOnForEveryClient) {
  TempHome home;
  testing_support::set_env("KESTO_GEMINI_CONFIG", (home.root() / "copies/gemini.json").string());
  auto gemini = config::resolve_target("gemini");
  EXPECT_EQ(gemini->config_path, home.root() / "copies/gemini.json");
  EXPECT_EQ(gemini->backups_dir, home.data_dir() / "backups/gemini-test");
  auto cursor = config::resolve_target("cursor");
  EXPECT_EQ(cursor->config_path, home.file(".cursor/mcp.json"));
  EXPECT_EQ(cursor->disabled_store_path, home.data_dir() / "disabled/cursor-test.json");
  EXPECT_EQ(config::resolve_target("claude-code")->disabled_store_path,
            home.data_dir() / "disabled/claude-code-test-user.json");
  EXPECT_EQ(config::store_key("cursor:project:/x"), "cursor-test");
  EXPECT_EQ(config::test_mode_folder(), home.root() / "copies");
}

TEST(Registry, TheFirstOverrideSetDecidesTheTestModeFolder) {
  TempHome home;
  testing_support::set_env("KESTO_GEMINI_CONFIG", "/g/settings.json");
  testing_support::set_env("KESTO_CURSOR_CONFIG", "/c/mcp.json");
  EXPECT_EQ(config::test_mode_folder(), std::filesystem::path("/c"));
  testing_support::set_env("KESTO_CLAUDE_DESKTOP_CONFIG", "relative.json");
  EXPECT_EQ(config::test_mode_folder(), std::filesystem::path("."));
}

TEST(Registry, AnEmptyOverrideCountsAsUnset) {
  TempHome home;
  testing_support::set_env("KESTO_CURSOR_CONFIG", "");
  EXPECT_FALSE(config::test_mode_folder().has_value());
  EXPECT_EQ(config::store_key("cursor"), "cursor");
  EXPECT_EQ(config::resolve_target("cursor")->config_path, home.file(".cursor/mcp.json"));
}

TEST(Registry, StoreKeyIsTheTextBeforeTheFirstColon) {
  TempHome home;
  EXPECT_EQ(config::store_key("claude-code:local:/a:b"), "claude-code");
  EXPECT_EQ(config::store_key("gemini"), "gemini");
}

TEST(Registry, RefusesKeysThatAreNotClientsExactly) {
  TempHome home;
  for (std::string key : {"Cursor", "claude-desktop:local:/x", "", "cursor ", "emacs", "zed2"}) {
    auto target = config::resolve_target(key);
    ASSERT_FALSE(target.has_value()) << key;
    EXPECT_EQ(target.error(), "Unknown client \"" + key + "\"");
  }
}

}  // namespace
