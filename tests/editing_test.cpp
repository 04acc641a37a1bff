// Adding, editing, renaming, deleting and importing servers through the commands.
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

struct Client : TempHome {
  std::string key;
  fs::path file;
  fs::path store;
  Client(std::string client, const std::string& relative) : key(std::move(client)), file(TempHome::file(relative)) {
    store = data_dir() / "disabled" / (key + ".json");
    grant(key);
  }
  std::string save(const std::string& original, const std::string& name, const std::string& entry) const {
    return changed("save_server", R"({"client": ")" + key + R"(", "originalName": )" + original + R"(, "name": ")" +
                                      name + R"(", "entry": )" + entry + "}");
  }
  std::string remove(const std::string& name) const {
    return changed("delete_server", R"({"client": ")" + key + R"(", "name": ")" + name + "\"}");
  }
  std::string servers() const {
    std::string names;
    const auto document = parse(read_file(file));
    for (const auto& server : document.at(key == "vscode" ? "servers" : "mcpServers").as_object()) {
      names += std::string(server.key()) + " ";
    }
    return names;
  }
};

struct Cursor : Client {
  Cursor() : Client("cursor", ".cursor/mcp.json") {}
};

TEST(SaveServer, AddsAtTheEndAndCreatesAMissingFile) {
  Cursor cursor;
  EXPECT_EQ(cursor.save("null", "a", R"({"command": "x"})"), "null");
  EXPECT_EQ(read_file(cursor.file), "{\n  \"mcpServers\": {\n    \"a\": {\n      \"command\": \"x\"\n    }\n  }\n}\n");
  EXPECT_EQ(cursor.save("null", "c", R"({"command": "x"})"), "null");
  EXPECT_EQ(cursor.save("null", " b ", R"({"url": "https://b", "headers": {"X": "1"}, "type": "http"})"), "null");
  EXPECT_EQ(cursor.servers(), "a c b ");
  EXPECT_EQ(parse(read_file(cursor.file)).at("mcpServers").at("b"),
            parse(R"({"url": "https://b", "headers": {"X": "1"}, "type": "http"})"));
  EXPECT_EQ(files_in(cursor.data_dir() / "backups/cursor").size(), 2u);
}

TEST(SaveServer, EditsAndRenamesInPlace) {
  Cursor cursor;
  write_file(cursor.file, R"({"first": 1, "mcpServers": {"a": {"command": "x"}, "b": {"command": "y"}}, "last": 2})");
  EXPECT_EQ(cursor.save("\"a\"", "z", R"({"command": "new", "extra": {"kept": true}})"), "null");
  EXPECT_EQ(cursor.servers(), "z b ");
  EXPECT_EQ(cursor.save("\"b\"", "b", R"({"command": "y2"})"), "null");
  EXPECT_EQ(read_file(cursor.file),
            R"({"first": 1, "mcpServers": {"z": {"command": "new", "extra": {"kept": true}}, "b": {"command": "y2"}}, "last": 2})");
}

// A change writes only the member it changes: entries written on one line, the file's own
// indentation and line ends, and every other member keep their bytes.
TEST(SaveServer, OneEditChangesOnlyItsMember) {
  struct Case {
    std::string client;
    std::string relative;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"cursor", ".cursor/mcp.json",
       "{\n    \"mcpServers\": {\n        \"a\": {\"command\": \"a\", \"args\": [\"-y\"]},\n        \"b\": {\"url\": \"https://b\"}\n    }\n}\n",
       "{\n    \"mcpServers\": {\n        \"a\": {\"command\": \"a\", \"args\": [\"-y\"]},\n        \"b\": {\"url\": \"https://b\"},\n"
       "        \"new\": {\n            \"command\": \"n\"\n        }\n    }\n}\n"},
      {"gemini", ".gemini/settings.json",
       "{\r\n\t\"mcpServers\": {\"a\": {\"command\": \"a\"}},\r\n\t\"theme\": \"Dracula\"\r\n}",
       "{\r\n\t\"mcpServers\": {\"a\": {\"command\": \"a\"}, \"new\": {\"command\": \"n\"}},\r\n\t\"theme\": \"Dracula\"\r\n}"},
      {"claude-code", ".claude.json",
       R"({"numStartups":3,"projects":{"/p":{"history":[]}},"mcpServers":{}})",
       R"({"numStartups":3,"projects":{"/p":{"history":[]}},"mcpServers":{"new": {"command": "n"}}})"},
  };
  for (const auto& c : cases) {
    Client client(c.client, c.relative);
    write_file(client.file, c.before);
    EXPECT_EQ(client.save("null", "new", R"({"command": "n"})"), "null") << c.client;
    EXPECT_EQ(read_file(client.file), c.after) << c.client;
  }
}

TEST(SaveServer, RefusesNamesInUseAndUnknownOriginals) {
  Cursor cursor;
  write_file(cursor.file, R"({"mcpServers": {"a": {"command": "x"}, "b": {"command": "x"}}})");
  write_file(cursor.store, R"({"version": 1, "disabled": {"off": {"command": "x"}}})");
  const std::string before = read_file(cursor.file);
  EXPECT_EQ(cursor.save("null", "a", R"({"command": "x"})"), "A server named \"a\" already exists");
  EXPECT_EQ(cursor.save("\"a\"", " b ", R"({"command": "x"})"), "A server named \"b\" already exists");
  EXPECT_EQ(cursor.save("\"a\"", "off", R"({"command": "x"})"), "A server named \"off\" already exists");
  EXPECT_EQ(cursor.save("\" a \"", "q", R"({"command": "x"})"), "Server \" a \" not found");
  EXPECT_EQ(cursor.save("\"a\"", "a", R"({"command": ""})"),
            "Server entry needs a \"command\" (local server) or a \"url\" (remote server)");
  EXPECT_EQ(cursor.save("null", "a/b", R"({"command": "x"})"),
            "\"a/b\" is not a valid server name (no slashes or control characters, max 100)");
  EXPECT_EQ(read_file(cursor.file), before);
  EXPECT_FALSE(fs::exists(cursor.data_dir() / "backups"));
}

TEST(SaveServer, EditingASwitchedOffServerChangesOnlyTheStore) {
  Cursor cursor;
  write_file(cursor.file, R"({"mcpServers": {"a": {"command": "x"}}})");
  write_file(cursor.store, R"({"version": 1, "disabled": {"p": {"command": "1"}, "q": {"command": "2"}}})");
  EXPECT_EQ(cursor.save("\"p\"", "r", R"({"command": "3"})"), "null");
  EXPECT_EQ(read_file(cursor.file), R"({"mcpServers": {"a": {"command": "x"}}})");
  EXPECT_EQ(parse(read_file(cursor.store)), parse(R"({"version": 1, "disabled": {"r": {"command": "3"},
                                                       "q": {"command": "2"}}})"));
  EXPECT_FALSE(fs::exists(cursor.data_dir() / "backups"));
}

struct Gemini : Client {
  Gemini() : Client("gemini", ".gemini/settings.json") {}
};

TEST(SaveServer, RenamingAGeminiServerKeepsItSwitchedOff) {
  Gemini gemini;
  write_file(gemini.file, R"({"mcpServers": {"a": {"httpUrl": "h"}, "b": {"command": "x"}},
                              "mcp": {"excluded": ["a", "b"]}})");
  EXPECT_EQ(gemini.save("\"a\"", "z", R"({"httpUrl": "h2"})"), "null");
  auto saved = parse(read_file(gemini.file));
  EXPECT_EQ(saved.at("mcp").at("excluded"), parse(R"(["b", "z"])"));
  EXPECT_EQ(gemini.servers(), "z b ");
}

TEST(DeleteServer, RemovesFromTheFileTheStoreAndTheNativeList) {
  Gemini gemini;
  write_file(gemini.file, R"({"mcpServers": {"a": {}, "b": {}}, "mcp": {"excluded": ["a"]}})");
  EXPECT_EQ(gemini.remove("a"), "null");
  EXPECT_EQ(parse(read_file(gemini.file)), parse(R"({"mcpServers": {"b": {}}, "mcp": {"excluded": []}})"));
  EXPECT_EQ(gemini.remove("b"), "null");
  EXPECT_EQ(parse(read_file(gemini.file)).at("mcpServers"), parse("{}"));
  EXPECT_EQ(gemini.remove("b"), "Server \"b\" not found");

  Cursor cursor;
  write_file(cursor.file, R"({"mcpServers": {"a": {}, "b": {}}})");
  write_file(cursor.store, R"({"version": 1, "disabled": {"a": {}, "c": {}}})");
  EXPECT_EQ(cursor.remove("a"), "null");
  EXPECT_EQ(cursor.servers(), "b ");
  EXPECT_EQ(parse(read_file(cursor.store)), parse(R"({"version": 1, "disabled": {"c": {}}})"));
  EXPECT_EQ(cursor.remove("c"), "null");
  EXPECT_EQ(files_in(cursor.data_dir() / "backups/cursor").size(), 1u);
}

TEST(ImportServers, JudgesEachServerOnItsOwnAndWritesOnce) {
  Client vscode("vscode", ".config/Code/User/mcp.json");
  write_file(vscode.file, R"({"inputs": [], "servers": {"old": {"command": "x"}}})");
  const auto imported = parse(outcome("import_servers", R"({"client": "vscode", "servers": {
                "x": {"type": "stdio", "command": "npx"}, " x ": {"command": "npx"}, "old": {"command": "y"},
                "bad": {"args": []}, "": {"command": "z"}, "y\u0001": {"command": "z"}, "ok": {"url": "https://o"}}})"));
  EXPECT_EQ(imported.at("results"), parse(
            R"j([{"name":"x","ok":true,"error":null},)j"
            R"j({"name":" x ","ok":false,"error":"A server named \"x\" already exists"},)j"
            R"j({"name":"old","ok":false,"error":"A server named \"old\" already exists"},)j"
            R"j({"name":"bad","ok":false,"error":"Server entry needs a \"command\" (local server) or a \"url\" (remote server)"},)j"
            R"j({"name":"","ok":false,"error":"Server name cannot be empty"},)j"
            R"j({"name":"y\u0001","ok":false,"error":"\"y\u0001\" is not a valid server name (no slashes or control characters, max 100)"},)j"
            R"j({"name":"ok","ok":true,"error":null}])j"));
  // The answer lists the servers as the file now holds them: no second command needed.
  EXPECT_EQ(imported.at("servers"), parse(outcome("list_servers", R"({"client": "vscode"})")));
  EXPECT_EQ(vscode.servers(), "old x ok ");
  EXPECT_EQ(files_in(vscode.data_dir() / "backups/vscode").size(), 1u);
}

TEST(ImportServers, WritesNothingWhenNothingIsAccepted) {
  Cursor cursor;
  write_file(cursor.file, R"({"mcpServers": {"a": {}}})");
  EXPECT_EQ(parse(outcome("import_servers", R"({"client": "cursor", "servers": {"a": {"command": "x"}, "b": 3}})")).at("results"),
            parse(R"([{"name":"a","ok":false,"error":"A server named \"a\" already exists"},)"
                  R"({"name":"b","ok":false,"error":"Server entry must be a JSON object"}])"));
  EXPECT_EQ(read_file(cursor.file), R"({"mcpServers": {"a": {}}})");
  EXPECT_FALSE(fs::exists(cursor.data_dir() / "backups"));
}

TEST(Editing, NeverWritesAFileItCouldNotRead) {
  const std::pair<std::string, std::string> broken[] = {
      {"{\"mcpServers\": {\"a\": {}},}",
       "Config file is not valid JSON (line 1, column 26): unexpected character '}'. Fix it or restore a backup; "
       "nothing was changed."},
      {"[{\"mcpServers\": {}}]", "Config file must contain a JSON object at the top level"},
      {"{\"mcpServers\": [\"a\"]}", "\"mcpServers\" in the config file is not an object"},
  };
  const std::string commands[][2] = {
      {"set_enabled", R"({"client": "cursor", "name": "a", "enabled": false})"},
      {"set_enabled", R"({"client": "cursor", "name": "a", "enabled": true})"},
      {"save_server", R"({"client": "cursor", "originalName": null, "name": "n", "entry": {"command": "x"}})"},
      {"save_server", R"({"client": "cursor", "originalName": "a", "name": "a", "entry": {"command": "x"}})"},
      {"delete_server", R"({"client": "cursor", "name": "a"})"},
      {"import_servers", R"({"client": "cursor", "servers": {"n": {"command": "x"}}})"},
  };
  for (const auto& [content, message] : broken) {
    Cursor cursor;
    write_file(cursor.file, content);
    for (const auto& command : commands) {
      EXPECT_EQ(outcome(command[0], command[1]), message) << command[0] << " " << content;
      EXPECT_EQ(read_file(cursor.file), content);
    }
    EXPECT_FALSE(fs::exists(cursor.data_dir() / "backups"));
    EXPECT_FALSE(fs::exists(cursor.data_dir() / "disabled"));
  }
}

TEST(Editing, AServerAddedUnderANameGeminiListsAsOffIsListedOff) {
  Gemini gemini;
  write_file(gemini.file, R"({"mcp": {"excluded": ["n"]}})");
  EXPECT_EQ(gemini.save("null", "n", R"({"command": "x"})"), "null");
  EXPECT_EQ(outcome("list_servers", R"({"client": "gemini"})"),
            R"([{"name":"n","enabled":false,"entry":{"command":"x"}}])");
}

}  // namespace
