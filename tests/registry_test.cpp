// Where each client's files are, test mode, store keys and the resolution of plain client keys.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/apps/registry.h"
#include "config/apps/scopes.h"
#include "config/apps/targets.h"
#include "platform/known_folders.h"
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

// The fourteen apps added after the first eleven: each file where its documentation puts it on
// Linux, and each app's own off-switch member where it has one.
TEST(Registry, TheFourteenLaterAppsFilesAndSwitchesAreTheirOwn) {
  TempHome home;
  struct Case {
    const char* key;
    std::filesystem::path file;
    std::string_view flag;  // empty: switched off in Morvane's store
    const char* project_file;
    const char* windows_file = nullptr;  // where Windows keeps it instead, below a known folder
  };
  const Case cases[] = {
      {"antigravity", home.profile_file(".gemini/antigravity/mcp_config.json"), "", nullptr},
      {"kiro", home.profile_file(".kiro/settings/mcp.json"), "disabled", ".kiro/settings/mcp.json"},
      {"qwen", home.profile_file(".qwen/settings.json"), "", ".qwen/settings.json"},
      {"goose", home.profile_file(".config/goose/config.yaml"), "enabled", nullptr, "Block/goose/config/config.yaml"},
      {"amp", home.profile_file(".config/amp/settings.json"), "", ".amp/settings.json", "amp/settings.json"},
      {"factory", home.profile_file(".factory/mcp.json"), "disabled", ".factory/mcp.json"},
      {"kilo", home.profile_file(".config/kilo/kilo.jsonc"), "enabled", "kilo.jsonc"},
      {"lmstudio", home.profile_file(".lmstudio/mcp.json"), "", nullptr},
      {"warp", home.profile_file(".warp/.mcp.json"), "", ".warp/.mcp.json"},
      {"junie", home.profile_file(".junie/mcp/mcp.json"), "", ".junie/mcp/mcp.json"},
      {"trae", home.file(".config/Trae/User/mcp.json"), "", ".trae/mcp.json"},
      {"visualstudio", home.profile_file(".mcp.json"), "", ".vs/mcp.json"},
      {"crush", home.profile_file(".config/crush/crush.json"), "disabled", ".crush.json", "crush/crush.json"},
      {"augment", home.profile_file(".augment/settings.json"), "", nullptr},
  };
  for (const Case& c : cases) {
    auto target = config::resolve_target(c.key);
    ASSERT_TRUE(target.has_value()) << c.key;
    if (c.windows_file && platform::uses_windows_folders()) {
      const std::string tail = std::filesystem::path(c.windows_file).make_preferred().string();
      EXPECT_TRUE(target->config_path.string().ends_with(tail)) << c.key << ": " << target->config_path;
    } else {
      EXPECT_EQ(target->config_path, c.file) << c.key;
    }
    EXPECT_EQ(target->entry_flag ? target->entry_flag->key : std::string_view(), c.flag) << c.key;
    const auto project = config::relative_project_file(c.key);
    EXPECT_EQ(project ? std::string(*project) : "", c.project_file ? c.project_file : "") << c.key;
  }
  // Amp keeps its servers under one key with a dot in it.
  EXPECT_EQ(config::resolve_target("amp")->servers_path, config::KeyPath{"amp.mcpServers"});
}

TEST(Registry, TheNewAppsFilesAreWhereEachAppKeepsThem) {
  TempHome home;
  auto config_of = [](const char* key) { return config::resolve_target(key)->config_path; };
  const std::pair<const char*, const char*> defaults[] = {
      {"codex", ".codex/config.toml"},
      {"copilot", ".copilot/mcp-config.json"},
      {"opencode", ".config/opencode/opencode.json"},
      {"cline", ".cline/data/settings/cline_mcp_settings.json"},
      {"windsurf", ".codeium/windsurf/mcp_config.json"},
      {"zed", ".config/zed/settings.json"},
  };
  for (const auto& [key, file] : defaults) {
    EXPECT_EQ(config_of(key), std::string_view(key) == "opencode" ? home.profile_file(file) : home.file(file)) << key;
  }

  auto copilot = config::resolve_target("copilot");
  ASSERT_TRUE(copilot->native_disable.has_value());
  EXPECT_EQ(copilot->native_disable->file, home.file(".copilot/settings.json"));
  EXPECT_EQ(copilot->native_disable->key_path, config::KeyPath{"disabledMcpServers"});
  EXPECT_EQ(config::resolve_target("cline")->entry_flag->key, "disabled");
  EXPECT_FALSE(config::resolve_target("windsurf")->entry_flag.has_value());

  // An older Cline keeps its file in VS Code's storage; the new place wins once it exists.
  const auto legacy = home.file(".config/Code/User/globalStorage/saoudrizwan.claude-dev/settings/cline_mcp_settings.json");
  testing_support::write_file(legacy, "{}");
  EXPECT_EQ(config_of("cline"), legacy);
  testing_support::write_file(home.file(".cline/data/settings/cline_mcp_settings.json"), "{}");
  EXPECT_EQ(config_of("cline"), home.file(".cline/data/settings/cline_mcp_settings.json"));
  // opencode's file may be written with comments as opencode.jsonc.
  testing_support::write_file(home.profile_file(".config/opencode/opencode.jsonc"), "{}");
  EXPECT_EQ(config_of("opencode"), home.profile_file(".config/opencode/opencode.jsonc"));

  // The apps' own variables move their files whether or not the file is there yet.
  testing_support::set_env("CODEX_HOME", (home.root() / "codex-home").string());
  testing_support::set_env("COPILOT_HOME", (home.root() / "copilot-home").string());
  testing_support::set_env("CLINE_MCP_SETTINGS_PATH", (home.root() / "cline.json").string());
  EXPECT_EQ(config_of("codex"), home.root() / "codex-home" / "config.toml");
  EXPECT_EQ(config_of("copilot"), home.root() / "copilot-home" / "mcp-config.json");
  EXPECT_EQ(config::resolve_target("copilot")->native_disable->file, home.root() / "copilot-home" / "settings.json");
  EXPECT_EQ(config_of("cline"), home.root() / "cline.json");
  EXPECT_FALSE(config::test_mode_folder().has_value());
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
  for (const char* variable : {"KESTO_CODEX_CONFIG", "KESTO_COPILOT_CONFIG", "KESTO_OPENCODE_CONFIG", "KESTO_CLINE_CONFIG",
                               "KESTO_WINDSURF_CONFIG", "KESTO_ZED_CONFIG"}) {
    testing_support::unset_env("KESTO_GEMINI_CONFIG");
    testing_support::set_env(variable, (home.root() / "other/file").string());
    EXPECT_EQ(config::test_mode_folder(), home.root() / "other") << variable;
    testing_support::unset_env(variable);
  }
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
