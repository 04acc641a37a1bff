// An entry listed and saved back: unchanged, not a byte of the app's file moves; edited, it keeps
// the form the app wrote it in (member order, nested forms, text that only looks like a variable).
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <algorithm>

#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::changed;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

// One app's config file as a fixture: the id sent as "client" in commands, how to find the file,
// and its starting text. place is a plain function pointer, so the lambdas in the table must stay
// captureless. It takes the home as an argument because the table is built once, while the tests
// make a new TempHome for every app or edit.
struct AppFile {
  std::string client;
  fs::path (*place)(const TempHome&);
  std::string text;  // entries of every shape the app's dialect knows
};

// For the apps whose file sits under config_home() rather than the profile folder.
// make_preferred() turns the forward slashes into the platform's own separator, so the table can
// spell paths one way on every system.
fs::path roaming(const TempHome& home, std::string_view relative) {
  return home.config_home() / fs::path(relative).make_preferred();
}

// Built on first use and kept for the whole run, so a reference to an element stays good. Both
// tests lean on the exact text: the first needs at least two servers in each entry, and the second
// searches for pieces of it byte for byte. Changing even a space in an entry that the edits below
// name means changing their before and after too.
const std::vector<AppFile>& app_files() {
  static const std::vector<AppFile> all = {
      {"claude-desktop", [](const TempHome& h) { return roaming(h, "Claude/claude_desktop_config.json"); },
       R"({"mcpServers": {"files": {"command": "npx", "args": ["-y", "files"], "env": {"ROOT": "/tmp"}},
  "remote": {"command": "npx", "args": ["-y", "mcp-remote", "https://r.example/mcp", "--header", "X: ${TOKEN}"]}}})"},
      {"claude-code", [](const TempHome& h) { return h.profile_file(".claude.json"); },
       R"({"mcpServers":{"a":{"type":"stdio","command":"npx","args":[],"env":{"K":"${K:-fallback}"}},)"
       R"("h":{"url":"https://h.example","type":"http","headers":{"Authorization":"Bearer ${TOK}"}},)"
       R"("s":{"type":"sse","url":"https://s.example/sse"}},"projects":{}})"},
      {"cursor", [](const TempHome& h) { return h.profile_file(".cursor/mcp.json"); },
       "{\n  \"mcpServers\": {\n    \"a\": {\"command\": \"x\", \"env\": {\"K\": \"${env:K}\"}, \"type\": \"stdio\"},\n"
       "    \"b\": {\"url\": \"https://b.example\", \"headers\": {\"X\": \"${env:X}\"}},\n"
       "    \"c\": {\"type\": \"http\", \"url\": \"https://c.example\"}\n  }\n}\n"},
      {"vscode", [](const TempHome& h) { return roaming(h, "Code/User/mcp.json"); },
       "{\n\t\"servers\": {\n\t\t// the usual one\n\t\t\"a\": {\"command\": \"x\", \"type\": \"stdio\"},\n"
       "\t\t\"gh\": {\"url\": \"https://gh.example\", \"type\": \"http\", \"headers\": {\"Authorization\": \"Bearer ${input:tok}\"}},\n"
       "\t},\n\t\"inputs\": [{\"id\": \"tok\", \"type\": \"promptString\", \"password\": true}],\n}\n"},
      {"gemini", [](const TempHome& h) { return h.profile_file(".gemini/settings.json"); },
       R"({"mcpServers": {"h": {"httpUrl": "https://h.example", "headers": {"A": "b"}, "timeout": 5000},
    "s": {"url": "https://s.example/sse"}, "l": {"command": "x", "cwd": "/w", "trust": true}},
  "mcp": {"excluded": ["s"]}})"},
      {"codex", [](const TempHome& h) { return h.profile_file(".codex/config.toml"); },
       "model = \"o3\"\n\n[mcp_servers.both]\nurl = \"https://both.example\"\nbearer_token_env_var = \"TOK\"\n"
       "http_headers = { Authorization = \"Basic abc\" }\n\n[mcp_servers.literal]\nurl = \"https://l.example\"\n"
       "http_headers = { X = \"${NOT_A_VAR}\", Authorization = \"Bearer ${TOK}\" }\n\n"
       "[mcp_servers.env]\nurl = \"https://e.example\"\nenv_http_headers = { X = \"X_VAR\" }\n\n"
       "[mcp_servers.local]\ncommand = \"npx\"\nargs = [\"-y\", \"x\"]\nenabled = false\n[mcp_servers.local.env]\nK = \"v\"\n"},
      {"copilot", [](const TempHome& h) { return h.profile_file(".copilot/mcp-config.json"); },
       R"({"mcpServers": {"l": {"type": "local", "command": "x", "args": [], "tools": ["*"]},
  "s": {"command": "x", "type": "stdio", "tools": ["*"]},
  "h": {"type": "http", "url": "https://h.example", "headers": {}, "tools": ["a", "b"]}}})"},
      {"opencode", [](const TempHome& h) { return h.profile_file(".config/opencode/opencode.json"); },
       R"({"$schema": "https://opencode.ai/config.json", "mcp": {
  "l": {"type": "local", "command": ["npx", "-y", "x"], "environment": {"K": "{env:K}"}, "enabled": false},
  "r": {"type": "remote", "url": "https://r.example", "headers": {"A": "Bearer {env:T}"}}}})"},
      {"cline", [](const TempHome& h) { return h.profile_file(".cline/data/settings/cline_mcp_settings.json"); },
       R"({"mcpServers": {"h": {"url": "https://h.example", "type": "streamableHttp", "disabled": false, "autoApprove": []},
  "l": {"autoApprove": [], "disabled": true, "command": "x", "args": ["-y"], "type": "stdio"}}})"},
      {"windsurf", [](const TempHome& h) { return h.profile_file(".codeium/windsurf/mcp_config.json"); },
       R"({"mcpServers": {"r": {"serverUrl": "https://r.example", "headers": {"A": "b"}}, "l": {"command": "x", "args": []}}})"},
      {"zed", [](const TempHome& h) { return roaming(h, "zed/settings.json"); },
       R"({"theme": "One Dark", "context_servers": {
    "custom": {"source": "custom", "command": "x", "args": ["-y"], "env": {}},
    "nested": {"command": {"path": "x", "args": ["--a"], "env": {"K": "v"}}, "settings": {}},
    "off": {"enabled": false, "command": "y", "args": []},
    "remote": {"url": "https://r.example", "headers": {"A": "b"}}}})"},
  };
  return all;
}

// Sends the entry back under the name it already has: originalName and name are equal, so this is
// an edit in place and not a rename. The name goes through the JSON serializer, but client is
// pasted in as it is and must hold no quote or backslash. The entry is sent in compact form, so
// the file's own spacing can't come back through the request; whatever layout survives was kept by
// the code that saves.
std::string save(const std::string& client, const std::string& name, const json::value& entry) {
  return changed("save_server", R"({"client": ")" + client + R"(", "originalName": )" + json::serialize(json::value(name)) +
                                    ", \"name\": " + json::serialize(json::value(name)) + ", \"entry\": " +
                                    json::serialize(entry) + "}");
}

// The saves of one app run one after another on the same file, and the text is compared after the
// last of them. A save that moved a byte would therefore show up even if its own reply was "null".
TEST(RoundTrip, SavingEveryListedEntryUnchangedChangesNoByte) {
  for (const auto& app : app_files()) {
    TempHome home;
    home.grant(app.client);
    const fs::path file = app.place(home);
    write_file(file, app.text);
    const auto listed = parse(outcome("list_servers", R"({"client": ")" + app.client + "\"}"));
    // Stops here with the reply in the message, because the calls below need an array.
    ASSERT_TRUE(listed.is_array()) << app.client << ": " << listed;
    // Without a minimum, a listing that came back empty would skip the loop and leave the file
    // untouched, and the test would pass without having saved anything.
    ASSERT_GE(listed.as_array().size(), 2u) << app.client;
    for (const auto& item : listed.as_array()) {
      const std::string name(item.at("name").as_string());
      EXPECT_EQ(save(app.client, name, item.at("entry")), "null") << app.client << " " << name;
    }
    EXPECT_EQ(read_file(file), app.text) << app.client;
  }
}

// Gives a copy of the entry as the app lists it, free to be edited after the listing is gone. A
// name that isn't listed gives JSON null, which the caller tells apart with is_object().
json::value listed_entry(const std::string& client, std::string_view name) {
  const json::value listed = parse(outcome("list_servers", R"({"client": ")" + client + "\"}"));
  for (const auto& item : listed.as_array()) {
    if (item.at("name").as_string() == name) return item.at("entry");
  }
  return nullptr;
}

// An edit changes what was edited and keeps the rest of the entry as the app wrote it.
TEST(RoundTrip, AnEditKeepsTheFormTheAppWroteTheEntryIn) {
  // One change to one server. value is JSON text, so a string needs its own quotes inside the raw
  // literal. before must occur in the app's text exactly as written there, and its first
  // occurrence is what gets replaced by after to form the expected file.
  struct Edit {
    std::string client;
    std::string server;
    std::string member;  // set in the listed entry
    std::string value;
    std::string before;  // the entry's text in the file
    std::string after;
  };
  // The listed entry can differ in shape from the file. For zed's "nested" the test sets args at
  // the top of the entry, while the file holds them inside the command object, so ["--b"] has to
  // land back in there. The codex cases change just the url and expect the headers to stay as they
  // were: "${NOT_A_VAR}" remains plain text, and a bearer_token_env_var beside an Authorization
  // header keeps both.
  const Edit edits[] = {
      {"zed", "nested", "args", R"(["--b"])", R"("nested": {"command": {"path": "x", "args": ["--a"], "env": {"K": "v"}}, "settings": {}})",
       R"("nested": {"command": {"path": "x", "args": ["--b"], "env": {"K": "v"}}, "settings": {}})"},
      {"zed", "custom", "args", R"(["-z"])", R"("custom": {"source": "custom", "command": "x", "args": ["-y"], "env": {}})",
       R"("custom": {"source": "custom", "command": "x", "args": ["-z"], "env": {}})"},
      {"cline", "l", "args", "[]", R"("l": {"autoApprove": [], "disabled": true, "command": "x", "args": ["-y"], "type": "stdio"})",
       R"("l": {"autoApprove": [], "disabled": true, "command": "x", "args": []})"},
      {"cline", "h", "url", R"("https://h2.example")", R"("h": {"url": "https://h.example", "type": "streamableHttp", "disabled": false, "autoApprove": []})",
       R"("h": {"url": "https://h2.example", "type": "streamableHttp", "disabled": false, "autoApprove": []})"},
      {"codex", "literal", "url", R"("https://l2.example")",
       "url = \"https://l.example\"\nhttp_headers = { X = \"${NOT_A_VAR}\", Authorization = \"Bearer ${TOK}\" }",
       "url = \"https://l2.example\"\nhttp_headers = { X = \"${NOT_A_VAR}\", Authorization = \"Bearer ${TOK}\" }"},
      {"codex", "both", "url", R"("https://both2.example")",
       "url = \"https://both.example\"\nbearer_token_env_var = \"TOK\"\nhttp_headers = { Authorization = \"Basic abc\" }",
       "url = \"https://both2.example\"\nbearer_token_env_var = \"TOK\"\nhttp_headers = { Authorization = \"Basic abc\" }"},
      {"copilot", "h", "url", R"("https://h2.example")",
       R"("h": {"type": "http", "url": "https://h.example", "headers": {}, "tools": ["a", "b"]})",
       R"("h": {"type": "http", "url": "https://h2.example", "headers": {}, "tools": ["a", "b"]})"},
  };
  for (const auto& edit : edits) {
    // A client named in edits must also be in app_files(), since the iterator found is
    // dereferenced at once.
    const AppFile& app = *std::ranges::find(app_files(), edit.client, &AppFile::client);
    TempHome home;
    home.grant(app.client);
    const fs::path file = app.place(home);
    write_file(file, app.text);
    // Read back through the listing rather than written out by hand, so the save starts from the
    // same shape that the app's own caller would have.
    json::value entry = listed_entry(app.client, edit.server);
    ASSERT_TRUE(entry.is_object()) << edit.client << " " << edit.server;
    // Replaces the member's value where it stands, or adds the member at the end if the listed
    // entry lacks it.
    entry.as_object()[edit.member] = parse(edit.value);
    EXPECT_EQ(save(app.client, edit.server, entry), "null") << edit.client << " " << edit.server;
    // The expected text is the whole file with one piece swapped, so the check also covers the
    // neighbouring servers and everything outside the server list.
    std::string expected = app.text;
    // Needed before the replace below: with npos as the position, replace() would throw instead of
    // naming the text that wasn't found.
    ASSERT_NE(expected.find(edit.before), std::string::npos) << edit.before;
    expected.replace(expected.find(edit.before), edit.before.size(), edit.after);
    EXPECT_EQ(read_file(file), expected) << edit.client << " " << edit.server;
  }
}

}  // namespace
