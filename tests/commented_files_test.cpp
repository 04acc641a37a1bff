// Files whose clients allow comments (VS Code: comments and trailing commas; Gemini CLI:
// comments): they are read, and every change keeps every comment and every byte outside the
// members it changes.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <chrono>
#include <functional>

#include "config/formats/json/commented_json.h"
#include "config/formats/json/json_writer.h"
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

const std::string vscode_file = R"({
  // My servers
  "servers": {
    // the search one
    "search": {
      "command": "npx", // runs with npx
      "args": ["-y", "search"],
    },
    /* local files */
    "files": {"command": "files"},
  },
  "inputs": [],
}
)";

const std::string gemini_file = "{\n"
                                "\t// theme first\n"
                                "\t\"theme\": \"Dracula\",\n"
                                "\t\"mcpServers\": {\n"
                                "\t\t/* the one I use */\n"
                                "\t\t\"a\": {\"command\": \"a\"}, // inline note\n"
                                "\t\t\"b\": {\n"
                                "\t\t\t\"command\": \"b\"\n"
                                "\t\t}\n"
                                "\t}\n"
                                "}\n";

struct Step {
  std::string command;
  std::string args;  // without the client
  std::string expected;
};

struct Journey {
  std::string client;
  std::string relative_file;
  std::string original;
  std::vector<Step> steps;
};

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

const std::vector<Journey>& journeys() {
  static const std::vector<Journey> all = {
      {"vscode", ".config/Code/User/mcp.json", vscode_file,
       {
           {"save_server", R"("originalName": null, "name": "new", "entry": {"command": "x", "args": ["a"]})",
            R"({
  // My servers
  "servers": {
    // the search one
    "search": {
      "command": "npx", // runs with npx
      "args": ["-y", "search"],
    },
    /* local files */
    "files": {"command": "files"},
    "new": {
      "command": "x",
      "args": [
        "a"
      ]
    },
  },
  "inputs": [],
}
)"},
           // An edit replaces only what changed inside the server: its comments stay.
           {"save_server", R"("originalName": "search", "name": "search", "entry": {"command": "npx", "args": ["-y", "find"]})",
            R"({
  // My servers
  "servers": {
    // the search one
    "search": {
      "command": "npx", // runs with npx
      "args": ["-y", "find"],
    },
    /* local files */
    "files": {"command": "files"},
    "new": {
      "command": "x",
      "args": [
        "a"
      ]
    },
  },
  "inputs": [],
}
)"},
           {"save_server", R"("originalName": "files", "name": "disk", "entry": {"command": "files"})",
            R"({
  // My servers
  "servers": {
    // the search one
    "search": {
      "command": "npx", // runs with npx
      "args": ["-y", "find"],
    },
    /* local files */
    "disk": {"command": "files"},
    "new": {
      "command": "x",
      "args": [
        "a"
      ]
    },
  },
  "inputs": [],
}
)"},
           {"set_enabled", R"("name": "search", "enabled": false)", R"({
  // My servers
  "servers": {
    /* local files */
    "disk": {"command": "files"},
    "new": {
      "command": "x",
      "args": [
        "a"
      ]
    },
  },
  "inputs": [],
}
)"},
           {"add_vscode_inputs", R"("inputs": [{"id": "key", "type": "promptString", "password": true}])", R"({
  // My servers
  "servers": {
    /* local files */
    "disk": {"command": "files"},
    "new": {
      "command": "x",
      "args": [
        "a"
      ]
    },
  },
  "inputs": [
    {
      "id": "key",
      "type": "promptString",
      "password": true
    }
  ],
}
)"},
           {"delete_server", R"("name": "new")", R"({
  // My servers
  "servers": {
    /* local files */
    "disk": {"command": "files"},
  },
  "inputs": [
    {
      "id": "key",
      "type": "promptString",
      "password": true
    }
  ],
}
)"},
           {"import_servers", R"("servers": {"one": {"url": "https://one.example/mcp"}, "disk": {"command": "y"}})", R"({
  // My servers
  "servers": {
    /* local files */
    "disk": {"command": "files"},
    "one": {
      "url": "https://one.example/mcp"
    },
  },
  "inputs": [
    {
      "id": "key",
      "type": "promptString",
      "password": true
    }
  ],
}
)"},
       }},
      {"gemini", ".gemini/settings.json", gemini_file,
       {
           {"set_enabled", R"("name": "a", "enabled": false)",
            "{\n\t// theme first\n\t\"theme\": \"Dracula\",\n\t\"mcpServers\": {\n\t\t/* the one I use */\n"
            "\t\t\"a\": {\"command\": \"a\"}, // inline note\n\t\t\"b\": {\n\t\t\t\"command\": \"b\"\n\t\t}\n\t},\n"
            "\t\"mcp\": {\n\t\t\"excluded\": [\n\t\t\t\"a\"\n\t\t]\n\t}\n}\n"},
           {"save_server", R"("originalName": null, "name": "c", "entry": {"command": "c"})",
            "{\n\t// theme first\n\t\"theme\": \"Dracula\",\n\t\"mcpServers\": {\n\t\t/* the one I use */\n"
            "\t\t\"a\": {\"command\": \"a\"}, // inline note\n\t\t\"b\": {\n\t\t\t\"command\": \"b\"\n\t\t},\n"
            "\t\t\"c\": {\n\t\t\t\"command\": \"c\"\n\t\t}\n\t},\n"
            "\t\"mcp\": {\n\t\t\"excluded\": [\n\t\t\t\"a\"\n\t\t]\n\t}\n}\n"},
           {"set_enabled", R"("name": "a", "enabled": true)",
            "{\n\t// theme first\n\t\"theme\": \"Dracula\",\n\t\"mcpServers\": {\n\t\t/* the one I use */\n"
            "\t\t\"a\": {\"command\": \"a\"}, // inline note\n\t\t\"b\": {\n\t\t\t\"command\": \"b\"\n\t\t},\n"
            "\t\t\"c\": {\n\t\t\t\"command\": \"c\"\n\t\t}\n\t}\n}\n"},
           {"delete_server", R"("name": "c")",
            "{\n\t// theme first\n\t\"theme\": \"Dracula\",\n\t\"mcpServers\": {\n\t\t/* the one I use */\n"
            "\t\t\"a\": {\"command\": \"a\"}, // inline note\n\t\t\"b\": {\n\t\t\t\"command\": \"b\"\n\t\t}\n\t}\n}\n"},
       }},
  };
  return all;
}

// Each journey runs with a comment after the document too, which every step must keep.
void walk(const Journey& journey, bool crlf) {
  TempHome home;
  home.grant(journey.client);
  fs::path file = home.file(journey.relative_file);
  const std::string after_document = "/* kept at the end */\n";
  write_file(file, crlf ? with_crlf(journey.original + after_document) : journey.original + after_document);
  for (const auto& step : journey.steps) {
    std::string args = R"({"client": ")" + journey.client + "\", " + step.args + "}";
    auto answer = outcome(step.command, args);
    EXPECT_NE(answer.find_first_of("[n0123456789"), std::string::npos) << step.command << ": " << answer;
    const std::string expected = step.expected + after_document;
    EXPECT_EQ(read_file(file), crlf ? with_crlf(expected) : expected) << step.command << " " << step.args;
  }
}

TEST(CommentedFiles, EveryChangeKeepsTheCommentsAndTheRestOfTheFile) {
  for (const auto& journey : journeys()) walk(journey, false);
}

TEST(CommentedFiles, KeepTheirWindowsLineEnds) {
  for (const auto& journey : journeys()) walk(journey, true);
}

TEST(CommentedFiles, AreReadByEachClientsRules) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", R"({"access": {"vscode": true, "gemini": true, "cursor": true}})");
  write_file(home.file(".config/Code/User/mcp.json"), vscode_file);
  EXPECT_EQ(outcome("list_servers", R"({"client": "vscode"})"),
            R"([{"name":"files","enabled":true,"entry":{"command":"files"}},)"
            R"({"name":"search","enabled":true,"entry":{"command":"npx","args":["-y","search"]}}])");
  write_file(home.file(".gemini/settings.json"), "{\n// my servers\n\"mcpServers\": {\"a\": {\"command\": \"a\"}}}");
  EXPECT_EQ(outcome("list_servers", R"({"client": "gemini"})"),
            R"([{"name":"a","enabled":true,"entry":{"command":"a"}}])");
  // Gemini CLI refuses a trailing comma, and so does every file of a strict client.
  write_file(home.file(".gemini/settings.json"), "{\"mcpServers\": {\"a\": {\"command\": \"a\"},}}");
  EXPECT_EQ(outcome("list_servers", R"({"client": "gemini"})"),
            "Config file is not valid JSON (line 1, column 39): unexpected character '}'. Fix it or restore a "
            "backup; nothing was changed.");
  write_file(home.file(".cursor/mcp.json"), "{\n// note\n}");
  EXPECT_EQ(outcome("list_servers", R"({"client": "cursor"})"),
            "Config file is not valid JSON (line 2, column 1): unexpected character '/'. Fix it or restore a backup; "
            "nothing was changed.");
}

TEST(CommentedFiles, ProjectFilesAreCountedAndRestoredWithTheirComments) {
  TempHome home;
  home.grant("vscode");
  fs::path folder = home.root() / "repo";
  write_file(folder / ".vscode/mcp.json", vscode_file);
  write_file(home.data_dir() / "settings.json", R"({"access": {"vscode": true}, "projects": {"vscode-projects": [")" +
                                                    folder.generic_string() + R"("]}})");
  EXPECT_EQ(parse(outcome("app_projects", R"({"appId": "vscode"})")).at(0).at("count"), 2);
  const std::string key = "vscode:project:" + folder.generic_string();
  ASSERT_EQ(changed("delete_server", R"({"client": ")" + key + R"(", "name": "files"})"), "null");
  auto backups = parse(outcome("list_backups", R"({"client": ")" + key + "\"}")).as_array();
  ASSERT_EQ(backups.size(), 1u);
  ASSERT_EQ(changed("restore_backup", R"({"client": ")" + key + R"(", "fileName": )" +
                                          json::serialize(backups.at(0).at("file_name")) + "}"),
            "null");
  EXPECT_EQ(read_file(folder / ".vscode/mcp.json"), vscode_file);
}

TEST(CommentedFiles, AFileWithoutCommentsIsEditedInPlaceToo) {
  TempHome home;
  home.grant("gemini");
  write_file(home.file(".gemini/settings.json"), R"({"mcpServers": {"a": {"command": "a"}}})");
  ASSERT_EQ(changed("delete_server", R"({"client": "gemini", "name": "a"})"), "null");
  EXPECT_EQ(read_file(home.file(".gemini/settings.json")), R"({"mcpServers": {}})");
}

// A server named twice can't be edited without leaving the other copy to win when read back.
TEST(CommentedFiles, RefuseToEditAMemberNamedTwice) {
  TempHome home;
  home.grant("gemini");
  const std::string twice = "{\n  // twice\n  \"mcpServers\": {\n    \"a\": {\"command\": \"old\"},\n"
                            "    \"a\": {\"command\": \"new\"}\n  }\n}\n";
  fs::path file = home.file(".gemini/settings.json");
  write_file(file, twice);
  EXPECT_EQ(changed("save_server", R"({"client": "gemini", "originalName": "a", "name": "a", "entry": {"command": "z"}})"),
            "Could not write " + file.string() +
                ": its comments could not be kept: it names \"a\" twice; keep one of them and try again; nothing was "
                "changed");
  EXPECT_EQ(read_file(file), twice);
}

// Only lines that hold nothing but a comment go with the member below them.
TEST(CommentedFiles, RemovingAMemberKeepsALineThatAlsoHoldsAnother) {
  TempHome home;
  home.grant("vscode");
  fs::path file = home.file(".config/Code/User/mcp.json");
  write_file(file, "{\n  \"servers\": {\n    /* a */ \"x\": {\"command\": \"x\"}, /* b */\n"
                   "    \"y\": {\"command\": \"y\"}\n  }\n}\n");
  ASSERT_EQ(changed("delete_server", R"({"client": "vscode", "name": "y"})"), "null");
  EXPECT_EQ(read_file(file), "{\n  \"servers\": {\n    /* a */ \"x\": {\"command\": \"x\"} /* b */\n  }\n}\n");
}


// A command that reads only some members (Claude Code's servers among every project's history)
// writes exactly what it would have written had it read the whole document.
struct PartCase {
  std::string name;
  config::FileSyntax syntax;
  config::MemberPaths held;
  std::function<void(json::object&)> change;
};

const std::string claude_like = R"({
  "numStartups": 3,
  "projects": {
    "/a": {"history": [{"display": "hi \"there\" {"}], "mcpServers": {"x": {"command": "x"}}, "allowedTools": []},
    "/b": {"history": [], "mcpServers": {}}
  },
  "mcpServers": {
    "github": {"command": "npx", "args": ["-y", "gh"]},
    "memory": {"command": "mem"}
  },
  "tipsHistory": {"a": 1}
}
)";

const std::string commented_settings = R"({
  // the theme
  "theme": "dark", /* kept */
  "mcpServers": {
    // the one server
    "a": {"command": "a"},
  },
  "editor": {"fontSize": 12,},
}
)";

json::object& object_at(json::object& document, std::initializer_list<std::string_view> path) {
  json::object* current = &document;
  for (std::string_view key : path) {
    if (!current->contains(key)) current->emplace(key, json::object());
    current = &(*current)[key].as_object();
  }
  return *current;
}

const std::vector<PartCase>& part_cases() {
  static const std::vector<PartCase> cases{
      {"a user server renamed", config::FileSyntax::strict, {{"mcpServers"}},
       [](json::object& d) {
         auto& servers = object_at(d, {"mcpServers"});
         json::object renamed;
         for (auto& [key, value] : servers) renamed[key == "github" ? std::string("gh") : std::string(key)] = value;
         servers = renamed;
       }},
      {"a project's server added", config::FileSyntax::strict, {{"projects", "/a", "mcpServers"}},
       [](json::object& d) { object_at(d, {"projects", "/a", "mcpServers"})["y"] = json::object{{"command", "y"}}; }},
      {"a project the file doesn't list yet", config::FileSyntax::strict, {{"projects", "/c", "mcpServers"}},
       [](json::object& d) { object_at(d, {"projects", "/c", "mcpServers"})["z"] = json::object{{"command", "z"}}; }},
      {"a project's off-list next to its servers", config::FileSyntax::strict,
       {{"projects", "/b", "mcpServers"}, {"projects", "/b", "disabledMcpjsonServers"}},
       [](json::object& d) { object_at(d, {"projects", "/b"})["disabledMcpjsonServers"] = json::array{"q"}; }},
      {"the servers taken out whole", config::FileSyntax::strict, {{"mcpServers"}},
       [](json::object& d) { d.erase("mcpServers"); }},
      {"a server deleted from a commented file", config::FileSyntax::comments_and_trailing_commas, {{"mcpServers"}},
       [](json::object& d) { object_at(d, {"mcpServers"}).erase("a"); }},
      {"servers added to a file without them", config::FileSyntax::comments_and_trailing_commas, {{"servers"}},
       [](json::object& d) { object_at(d, {"servers"})["b"] = json::object{{"url", "https://b.example"}}; }},
  };
  return cases;
}

std::string edited(const std::string& text, config::FileSyntax syntax, const json::object& after,
                   const config::MemberPaths* held) {
  std::string out;
  auto written = config::write_source_text(text, syntax, after, [&](std::string_view piece) { out += piece; }, nullptr, held);
  return written ? out : "failed: " + written.error();
}

TEST(CommentedFiles, AChangeToSomeMembersWritesWhatTheWholeDocumentWould) {
  for (const auto& item : part_cases()) {
    SCOPED_TRACE(item.name);
    const std::string& text = item.syntax == config::FileSyntax::strict ? claude_like : commented_settings;
    json::object whole = config::parse_json(text, {}, item.syntax).value().as_object();
    json::object part = config::parse_json_members(text, item.held, {}, item.syntax).value().as_object();
    ASSERT_NE(part, whole);
    item.change(whole);
    item.change(part);
    const std::string expected = edited(text, item.syntax, whole, nullptr);
    EXPECT_NE(expected, text);
    EXPECT_EQ(edited(text, item.syntax, part, &item.held), expected);
  }
}

}  // namespace

namespace {

struct LayoutCase {
  std::string name;
  std::string command;
  std::string args;
  std::string servers_before;  // the lines inside "servers"
  std::string servers_after;
};

// A line is a comment line only where a reader from the start of the file is outside any
// comment when the line begins; a block comment above a member goes with it whole, and a
// comment on a member's own line stays with that member.
TEST(CommentedFiles, CommentsGoAndStayWithTheirOwnMember) {
  const LayoutCase cases[] = {
      {"a block comment holding a line comment", "delete_server", R"("name": "b")",
       "    \"a\": { \"command\": \"a\" },\n    /* Servers below need the VPN.\n    // ask ops for access */\n"
       "    \"b\": { \"command\": \"b\" },\n    \"c\": { \"command\": \"c\" } /* c is the new one */\n",
       "    \"a\": { \"command\": \"a\" },\n    \"c\": { \"command\": \"c\" } /* c is the new one */\n"},
      {"a block comment whose last line looks whole", "delete_server", R"("name": "b")",
       "    \"a\": { \"command\": \"a\" },\n    /* old notes\n    /* still the same comment */\n"
       "    \"b\": { \"command\": \"b\" },\n    \"c\": { \"command\": \"c\" }\n",
       "    \"a\": { \"command\": \"a\" },\n    \"c\": { \"command\": \"c\" }\n"},
      {"the end of the comment of the member before", "delete_server", R"("name": "b")",
       "    \"a\": { \"command\": \"a\" }, /* about a\n    and more about a */\n"
       "    \"b\": { \"command\": \"b\" },\n    \"c\": { \"command\": \"c\" }\n",
       "    \"a\": { \"command\": \"a\" }, /* about a\n    and more about a */\n    \"c\": { \"command\": \"c\" }\n"},
      {"a same-line block comment goes with its member", "delete_server", R"("name": "c")",
       "    \"a\": { \"command\": \"a\" },\n    \"c\": { \"command\": \"c\" } /* c is the new one */\n",
       "    \"a\": { \"command\": \"a\" }\n"},
      {"a new member goes after the last one's own comment", "save_server",
       R"("originalName": null, "name": "d", "entry": {"command": "d"})",
       "    \"a\": { \"command\": \"a\" },\n    \"c\": { \"command\": \"c\" } /* c is the new one */\n",
       "    \"a\": { \"command\": \"a\" },\n    \"c\": { \"command\": \"c\" }, /* c is the new one */\n"
       "    \"d\": {\n      \"command\": \"d\"\n    }\n"},
  };
  for (const auto& item : cases) {
    TempHome home;
    home.grant("vscode");
    fs::path file = home.file(".config/Code/User/mcp.json");
    write_file(file, "{\n  // mine\n  \"servers\": {\n" + item.servers_before + "  }\n}\n");
    EXPECT_EQ(testing_support::changed(item.command, R"({"client": "vscode", )" + item.args + "}"), "null") << item.name;
    EXPECT_EQ(read_file(file), "{\n  // mine\n  \"servers\": {\n" + item.servers_after + "  }\n}\n") << item.name;
    auto listed = parse(outcome("list_servers", R"({"client": "vscode"})"));
    EXPECT_TRUE(listed.is_array()) << item.name << ": " << listed;
  }
}

}  // namespace
