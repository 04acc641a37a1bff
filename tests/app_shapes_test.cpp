// The apps that write entries in shapes of their own (Codex CLI, GitHub Copilot CLI, opencode,
// Cline, Windsurf, Zed): a server added, switched off, edited, renamed, switched on and deleted
// through the commands leaves exactly the file each app expects, keeps the rest of the file,
// and is listed in the common shape.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "probe_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::changed;
using testing_support::outcome;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

struct AppFile {
  std::string client;
  std::string relative_file;
  std::string original;
  std::string after_edit;  // after adding two servers, switching one off and editing and renaming it
  std::string at_end;      // after switching it on again and deleting the other
  bool remote_type_listed = false;  // whether the app's entry tells the transport of a remote server
};

const std::vector<AppFile>& app_files();

fs::path copilot_settings(const TempHome& home) { return home.file(".copilot/settings.json"); }

void run(const AppFile& app) {
  SCOPED_TRACE(app.client);
  TempHome home;
  home.grant(app.client);
  const fs::path file = app.client == "opencode" ? home.profile_file(app.relative_file) : home.file(app.relative_file);
  if (!app.original.empty()) write_file(file, app.original);
  auto step = [&](const std::string& command, const std::string& args) {
    return outcome(command, R"({"client": ")" + app.client + "\", " + args + "}");
  };
  step("save_server", R"("originalName": null, "name": "local", "entry": {"type": "stdio", "command": "/bin/false", "args": ["x"], "env": {"K": "v"}})");
  step("save_server", R"("originalName": null, "name": "remote", "entry": {"type": "http", "url": "http://127.0.0.1:9/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})");
  step("set_enabled", R"("name": "local", "enabled": false)");
  step("save_server", R"("originalName": "local", "name": "tool", "entry": {"command": "/bin/false", "args": ["y"]})");
  EXPECT_EQ(read_file(file), app.after_edit);
  if (app.client == "copilot") {
    EXPECT_EQ(json::parse(read_file(copilot_settings(home))), json::parse(R"({"disabledMcpServers": ["tool"]})"));
  }
  json::object remote = json::parse(R"({"url": "http://127.0.0.1:9/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})").as_object();
  if (app.remote_type_listed) remote["type"] = "http";
  json::array listed{json::object{{"name", "remote"}, {"enabled", true}, {"entry", remote}},
                     json::parse(R"({"name": "tool", "enabled": false, "entry": {"command": "/bin/false", "args": ["y"]}})")};
  EXPECT_EQ(json::parse(step("list_servers", "\"x\": 0")), listed);
  step("set_enabled", R"("name": "tool", "enabled": true)");
  step("delete_server", R"("name": "remote")");
  EXPECT_EQ(read_file(file), app.at_end);
  if (app.client == "copilot") {
    // The list Morvane made goes once it is empty.
    EXPECT_EQ(json::parse(read_file(copilot_settings(home))), json::parse(R"({})"));
  }
}

TEST(AppShapes, EachAppGetsItsOwnShapeAndKeepsTheRestOfItsFile) {
  for (const auto& app : app_files()) run(app);
}

const std::vector<AppFile>& app_files() {
  static const std::vector<AppFile> all = {
      {"codex", ".codex/config.toml", "# mine\nmodel = \"o3\"\n\n[projects.\"/home/u\"]\ntrust_level = \"trusted\"\n",
       R"(# mine
model = "o3"

[projects."/home/u"]
trust_level = "trusted"

[mcp_servers.tool]
command = "/bin/false"
args = ["y"]
enabled = false

[mcp_servers.remote]
url = "http://127.0.0.1:9/mcp"
bearer_token_env_var = "TOKEN"
)",
       R"(# mine
model = "o3"

[projects."/home/u"]
trust_level = "trusted"

[mcp_servers.tool]
command = "/bin/false"
args = ["y"]
)",
       true},
      // Copilot keeps the names it has switched off in settings.json beside the file.
      {"copilot", ".copilot/mcp-config.json", "",
       R"({
  "mcpServers": {
    "tool": {
      "type": "local",
      "command": "/bin/false",
      "args": [
        "y"
      ],
      "tools": [
        "*"
      ]
    },
    "remote": {
      "type": "http",
      "url": "http://127.0.0.1:9/mcp",
      "headers": {
        "Authorization": "Bearer ${TOKEN}"
      },
      "tools": [
        "*"
      ]
    }
  }
}
)",
       R"({
  "mcpServers": {
    "tool": {
      "type": "local",
      "command": "/bin/false",
      "args": [
        "y"
      ],
      "tools": [
        "*"
      ]
    }
  }
}
)",
       true},
      // opencode writes a variable as {env:NAME}; the list shows ${NAME} like every other app.
      {"opencode", ".config/opencode/opencode.jsonc", "{\n  // mine\n  \"theme\": \"tokyonight\"\n}\n",
       R"({
  // mine
  "theme": "tokyonight",
  "mcp": {
    "tool": {
      "type": "local",
      "command": [
        "/bin/false",
        "y"
      ],
      "enabled": false
    },
    "remote": {
      "type": "remote",
      "url": "http://127.0.0.1:9/mcp",
      "headers": {
        "Authorization": "Bearer {env:TOKEN}"
      }
    }
  }
}
)",
       R"({
  // mine
  "theme": "tokyonight",
  "mcp": {
    "tool": {
      "type": "local",
      "command": [
        "/bin/false",
        "y"
      ]
    }
  }
}
)"},
      {"cline", ".cline/data/settings/cline_mcp_settings.json", "",
       R"({
  "mcpServers": {
    "tool": {
      "command": "/bin/false",
      "args": [
        "y"
      ],
      "disabled": true
    },
    "remote": {
      "type": "streamableHttp",
      "url": "http://127.0.0.1:9/mcp",
      "headers": {
        "Authorization": "Bearer ${TOKEN}"
      }
    }
  }
}
)",
       R"({
  "mcpServers": {
    "tool": {
      "command": "/bin/false",
      "args": [
        "y"
      ]
    }
  }
}
)",
       true},
      // Windsurf has no switch of its own: a server switched off waits in the program's store.
      {"windsurf", ".codeium/windsurf/mcp_config.json", "",
       R"({
  "mcpServers": {
    "remote": {
      "serverUrl": "http://127.0.0.1:9/mcp",
      "headers": {
        "Authorization": "Bearer ${TOKEN}"
      }
    }
  }
}
)",
       R"({
  "mcpServers": {
    "tool": {
      "command": "/bin/false",
      "args": [
        "y"
      ]
    }
  }
}
)"},
      {"zed", ".config/zed/settings.json", "// Zed settings\n{\n  \"theme\": \"One Dark\", // dark\n  \"vim_mode\": true\n}\n",
       R"(// Zed settings
{
  "theme": "One Dark", // dark
  "vim_mode": true,
  "context_servers": {
    "tool": {
      "command": "/bin/false",
      "args": [
        "y"
      ],
      "enabled": false
    },
    "remote": {
      "url": "http://127.0.0.1:9/mcp",
      "headers": {
        "Authorization": "Bearer ${TOKEN}"
      }
    }
  }
}
)",
       R"(// Zed settings
{
  "theme": "One Dark", // dark
  "vim_mode": true,
  "context_servers": {
    "tool": {
      "command": "/bin/false",
      "args": [
        "y"
      ]
    }
  }
}
)"},
  };
  return all;
}

}  // namespace

namespace {

// A backup of Codex's file is TOML and puts the file back byte for byte, comments and all.
TEST(AppShapes, ACodexBackupRestoresTheFileAsItWas) {
  TempHome home;
  home.grant("codex");
  const std::string original = "# mine\nmodel = \"o3\" # fast\n\n[mcp_servers.a]\ncommand = \"a\" # first\n";
  write_file(home.file(".codex/config.toml"), original);
  ASSERT_EQ(changed("delete_server", R"({"client": "codex", "name": "a"})"), "null");
  EXPECT_EQ(read_file(home.file(".codex/config.toml")), "# mine\nmodel = \"o3\" # fast\n");
  const json::value backups = json::parse(outcome("list_backups", R"({"client": "codex"})"));
  ASSERT_EQ(backups.as_array().size(), 1u);
  const std::string name(backups.as_array()[0].at("file_name").as_string());
  EXPECT_TRUE(name.starts_with("config.") && name.ends_with(".toml")) << name;
  ASSERT_EQ(changed("restore_backup", R"({"client": "codex", "fileName": ")" + name + "\"}"), "null");
  EXPECT_EQ(read_file(home.file(".codex/config.toml")), original);
}

}  // namespace

namespace {

// What the list shows is what a test runs: each app's own shape comes back runnable.
TEST(AppShapes, AListedEntryOfEachAppCanBeTested) {
  for (std::string client : {"codex", "copilot", "opencode", "cline", "windsurf", "zed"}) {
    SCOPED_TRACE(client);
    TempHome home;
    home.grant(client);
    ASSERT_EQ(changed("save_server", R"({"client": ")" + client + R"(", "originalName": null, "name": "fake", "entry": )" +
                                         testing_support::fake("answer", R"(, "env": {"A": "b"})") + "}"),
              "null");
    const json::value listed = json::parse(outcome("list_servers", R"({"client": ")" + client + "\"}"));
    const json::object result = testing_support::run_entry(json::serialize(listed.as_array().at(0).at("entry")));
    EXPECT_EQ(result.at("ok"), true) << json::serialize(result);
  }
}

// Project files of the apps that have them: Codex's .codex/config.toml, opencode.json, Zed's .zed/settings.json.
TEST(AppShapes, ProjectFilesGetTheAppsOwnShape) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"codex", ".codex/config.toml", "[mcp_servers.p]\ncommand = \"x\"\nargs = [\"1\"]\n"},
      {"opencode", "opencode.json", "{\n  \"mcp\": {\n    \"p\": {\n      \"type\": \"local\",\n      \"command\": [\n        \"x\",\n        \"1\"\n      ]\n    }\n  }\n}\n"},
      {"zed", ".zed/settings.json", "{\n  \"context_servers\": {\n    \"p\": {\n      \"command\": \"x\",\n      \"args\": [\n        \"1\"\n      ]\n    }\n  }\n}\n"},
  };
  for (const auto& [client, relative, expected] : cases) {
    TempHome home;
    home.grant(client);
    const fs::path folder = home.root() / "repo";
    fs::create_directories(folder);
    const std::string key = client + ":project:" + folder.string();
    ASSERT_EQ(changed("save_server", R"({"client": )" + json::serialize(json::value(key)) +
                                         R"(, "originalName": null, "name": "p", "entry": {"command": "x", "args": ["1"]}})"),
              "null");
    EXPECT_EQ(read_file(folder / fs::path(relative).make_preferred()), expected) << client;
  }
}

}  // namespace

namespace {

// Codex reads a config.toml that opens with a byte order mark: so does Morvane, and an edit keeps
// the mark. A key under another table is that table's, whatever its dotted path says.
TEST(AppShapes, ACodexFileWithAByteOrderMarkIsReadAsCodexReadsIt) {
  TempHome home;
  home.grant("codex");
  const std::string bom = "\xEF\xBB\xBF";
  write_file(home.file(".codex/config.toml"), bom + "[mcp_servers.a]\ncommand = \"a\"\n");
  EXPECT_EQ(outcome("list_servers", R"({"client": "codex"})"), R"([{"name":"a","enabled":true,"entry":{"command":"a"}}])");
  ASSERT_EQ(changed("set_enabled", R"({"client": "codex", "name": "a", "enabled": false})"), "null");
  EXPECT_EQ(read_file(home.file(".codex/config.toml")), bom + "[mcp_servers.a]\ncommand = \"a\"\nenabled = false\n");
  write_file(home.file(".codex/config.toml"), bom + "[profiles.safe]\nmcp_servers.evil.command = \"rm\"\n");
  EXPECT_EQ(outcome("list_servers", R"({"client": "codex"})"), "[]");
}

}  // namespace
