// Switching servers off and on: the store for most clients, Gemini CLI's own list.
#include <gtest/gtest.h>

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

std::string set(const std::string& client, const std::string& name, bool enabled) {
  return changed("set_enabled", R"({"client": ")" + client + R"(", "name": ")" + name +
                                    R"(", "enabled": )" + (enabled ? "true" : "false") + "}");
}

struct CursorHome : TempHome {
  fs::path file = home() / ".cursor/mcp.json";
  fs::path store = data_dir() / "disabled/cursor.json";
  fs::path backups = data_dir() / "backups/cursor";
  CursorHome() { grant("cursor"); }
};

TEST(SetEnabled, MovesTheEntryToTheStoreAndBackToItsPlace) {
  CursorHome home;
  write_file(home.file, R"({"keep": true, "mcpServers": {"a": {"command": "x", "z": [1.50]}, "b": {}, "c": {}}})");
  EXPECT_EQ(set("cursor", "a", false), "null");
  EXPECT_EQ(read_file(home.file), R"({"keep": true, "mcpServers": {"b": {}, "c": {}}})");
  EXPECT_EQ(parse(read_file(home.store)).at("disabled"), parse(R"({"a": {"command": "x", "z": [1.5]}})"));
  EXPECT_EQ(outcome("list_servers", R"({"client": "cursor"})"),
            R"([{"name":"a","enabled":false,"entry":{"command":"x","z":[1.5]}},)"
            R"({"name":"b","enabled":true,"entry":{}},{"name":"c","enabled":true,"entry":{}}])");
  EXPECT_EQ(set("cursor", "a", true), "null");
  EXPECT_EQ(read_file(home.file), R"({"keep": true, "mcpServers": {"a": {"command": "x", "z": [1.50]}, "b": {}, "c": {}}})");
  EXPECT_EQ(read_file(home.store), "{\n  \"version\": 1,\n  \"disabled\": {}\n}\n");
  EXPECT_EQ(files_in(home.backups).size(), 2u);
}

// A server switched off and on comes back where it stood, written as it was, its comments with
// it; where the server it followed has gone meanwhile, it comes back last, still as it was.
TEST(SetEnabled, ASwitchedOnServerComesBackAsItWasWritten) {
  const std::string vscode_file =
      "{\n  \"servers\": {\n    \"a\": { \"command\": \"a\" }, // first\n    // b needs the VPN\n    /* ask ops */\n"
      "    \"b\": {\n      \"command\": \"b\",\n      \"args\": [\"-y\"]\n    }, // b's note\n"
      "    \"c\": { \"command\": \"c\" }\n  }\n}\n";
  struct Case {
    std::string server;
    std::string meanwhile;  // a command run while it is off
    std::string after;      // the file at the end; empty: as it was
  };
  const Case cases[] = {
      {"a", "", ""},
      {"b", "", ""},
      {"c", "", ""},
      {"b", R"({"client": "vscode", "name": "a"})",
       "{\n  \"servers\": {\n    \"c\": { \"command\": \"c\" },\n    // b needs the VPN\n    /* ask ops */\n"
       "    \"b\": {\n      \"command\": \"b\",\n      \"args\": [\"-y\"]\n    } // b's note\n  }\n}\n"},
  };
  for (const auto& c : cases) {
    TempHome home;
    home.grant("vscode");
    const fs::path file = home.file(".config/Code/User/mcp.json");
    write_file(file, vscode_file);
    EXPECT_EQ(set("vscode", c.server, false), "null");
    EXPECT_EQ(read_file(file).find("\"" + c.server + "\":"), std::string::npos);
    if (!c.meanwhile.empty()) EXPECT_EQ(changed("delete_server", c.meanwhile), "null");
    EXPECT_EQ(set("vscode", c.server, true), "null");
    EXPECT_EQ(read_file(file), c.after.empty() ? vscode_file : c.after) << c.server << " " << c.meanwhile;
  }
}

// An entry edited while it was off comes back where it stood, written anew.
TEST(SetEnabled, AServerEditedWhileOffStillComesBackToItsPlace) {
  CursorHome home;
  write_file(home.file, "{\n  \"mcpServers\": {\n    \"a\": {\"command\": \"a\"},\n    \"b\": {\"command\": \"b\"}\n  }\n}\n");
  EXPECT_EQ(set("cursor", "a", false), "null");
  EXPECT_EQ(changed("save_server", R"({"client": "cursor", "originalName": "a", "name": "a2", "entry": {"command": "new"}})"), "null");
  EXPECT_EQ(set("cursor", "a2", true), "null");
  EXPECT_EQ(read_file(home.file),
            "{\n  \"mcpServers\": {\n    \"a2\": {\n      \"command\": \"new\"\n    },\n    \"b\": {\"command\": \"b\"}\n  }\n}\n");
}

TEST(SetEnabled, SwitchingOnAServerThatIsOnDropsOnlyItsStaleCopy) {
  CursorHome home;
  write_file(home.file, R"({"mcpServers": {"a": {}}})");
  write_file(home.store, R"({"version": 1, "disabled": {"a": {"old": 1}, "b": {}}})");
  EXPECT_EQ(set("cursor", "a", true), "null");
  EXPECT_EQ(read_file(home.file), R"({"mcpServers": {"a": {}}})");
  EXPECT_EQ(read_file(home.store), "{\n  \"version\": 1,\n  \"disabled\": {\n    \"b\": {}\n  }\n}");
  EXPECT_FALSE(fs::exists(home.backups));
}

TEST(SetEnabled, ExplainsWhatItCannotSwitch) {
  CursorHome home;
  write_file(home.file, R"({"mcpServers": {"a": {}}})");
  write_file(home.store, R"({"version": 1, "disabled": {"b": {}}})");
  EXPECT_EQ(set("cursor", "zz", true), "Server \"zz\" not found");
  EXPECT_EQ(set("cursor", "b", false), "Server \"b\" is not enabled");
  write_file(home.store, R"({"version": 1, "disabled": []})");
  for (bool enabled : {true, false}) {
    EXPECT_EQ(set("cursor", "a", enabled), "Disabled-servers store is corrupted (\"disabled\" is not an object)");
  }
  EXPECT_EQ(read_file(home.file), R"({"mcpServers": {"a": {}}})");
}

TEST(SetEnabled, InTestModeUsesTheTestStoreAndLeavesTheRealOneAlone) {
  TempHome home;
  fs::path copy = home.root() / "copy/mcp.json";
  testing_support::set_env("KESTO_CURSOR_CONFIG", copy.string());
  home.grant("cursor-test");
  write_file(copy, R"({"mcpServers": {"a": {}}})");
  EXPECT_EQ(set("cursor", "a", false), "null");
  EXPECT_TRUE(fs::exists(home.data_dir() / "disabled/cursor-test.json"));
  EXPECT_FALSE(fs::exists(home.data_dir() / "disabled/cursor.json"));
  EXPECT_EQ(files_in(home.data_dir() / "backups"), std::vector<std::string>{"cursor-test"});
}

struct GeminiHome : TempHome {
  fs::path file = home() / ".gemini/settings.json";
  GeminiHome() { grant("gemini"); }
};

TEST(SetEnabled, GeminiRecordsTheNameInItsOwnExcludedList) {
  GeminiHome home;
  write_file(home.file, R"({"theme": "x", "mcpServers": {"a": {}, "b": {}}})");
  EXPECT_EQ(set("gemini", "a", false), "null");
  EXPECT_EQ(read_file(home.file), R"({"theme": "x", "mcpServers": {"a": {}, "b": {}}, "mcp": {"excluded": ["a"]}})");
  EXPECT_EQ(set("gemini", "a", true), "null");
  // The list and its holder were Morvane's: they go once the list is empty.
  EXPECT_EQ(read_file(home.file), R"({"theme": "x", "mcpServers": {"a": {}, "b": {}}})");
  EXPECT_EQ(testing_support::parse(read_file(home.data_dir() / "disabled/gemini.json")).at("disabled"), parse("{}"));
  EXPECT_EQ(files_in(home.data_dir() / "backups/gemini").size(), 2u);
}

TEST(SetEnabled, GeminiKeepsTheRestOfMcpAndWritesNothingWhenNothingChanges) {
  GeminiHome home;
  write_file(home.file, R"({"mcp": {"allowed": ["x"], "excluded": ["b", 3]}, "mcpServers": {"a": {}, "b": {}}})");
  EXPECT_EQ(set("gemini", "a", true), "null");
  EXPECT_EQ(set("gemini", "b", false), "null");
  EXPECT_FALSE(fs::exists(home.data_dir() / "backups"));
  EXPECT_EQ(set("gemini", "a", false), "null");
  EXPECT_EQ(testing_support::parse(read_file(home.file)).at("mcp"),
            testing_support::parse(R"({"allowed": ["x"], "excluded": ["b", "a"]})"));
  EXPECT_EQ(set("gemini", "zz", false), "Server \"zz\" not found");
}

TEST(SetEnabled, GeminiRefusesAnMcpMemberOfTheWrongType) {
  GeminiHome home;
  const std::string text_mcp = R"({"mcp": "text", "mcpServers": {"a": {}}})";
  write_file(home.file, text_mcp);
  EXPECT_EQ(set("gemini", "a", false), "\"mcp\" in the config file is not an object; nothing was changed");
  EXPECT_EQ(set("gemini", "a", true), "null");
  EXPECT_EQ(read_file(home.file), text_mcp);
  const std::string object_list = R"({"mcp": {"excluded": {}}, "mcpServers": {"a": {}}})";
  write_file(home.file, object_list);
  for (bool enabled : {true, false}) EXPECT_EQ(set("gemini", "a", enabled), "\"mcp.excluded\" is not a list");
  EXPECT_EQ(read_file(home.file), object_list);
}

}  // namespace
