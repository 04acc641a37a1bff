// Reading client files into documents, and the key-path reads and writes on them.
#include <gtest/gtest.h>

#include "config/formats/documents.h"
#include "config/formats/json/json_writer.h"
#include "support.h"

namespace {

namespace json = boost::json;
using testing_support::TempHome;
using testing_support::write_file;

struct ReadCase {
  std::string name;
  std::optional<std::string> content;  // nothing: no file
  std::string expected;                // compact document, or the message
};

TEST(ReadConfigDocument, AnswersTheDocumentOrThePartsMessage) {
  TempHome home;
  const ReadCase cases[] = {
      {"missing file", std::nullopt, "{}"},
      {"empty file", "", "{}"},
      {"white space", " \n\t\r\n", "{}"},
      {"object", "{\"b\": 1, \"a\": [true, null]}\n", R"({"b":1,"a":[true,null]})"},
      {"trailing comma", "{\n  \"a\": 1,\n}\n",
       "Config file is not valid JSON (line 3, column 1): unexpected character '}'. Fix it or restore a backup; "
       "nothing was changed."},
      {"comment", "// note\n{}",
       "Config file is not valid JSON (line 1, column 1): unexpected character '/'. Fix it or restore a backup; "
       "nothing was changed."},
      {"array", "[1]", "Config file must contain a JSON object at the top level"},
      {"string", "\"x\"", "Config file must contain a JSON object at the top level"},
      {"latin-1", "{\"caf\xe9\": 1}", "Config file could not be read: the file is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    auto path = home.root() / (c.name + ".json");
    if (c.content) write_file(path, *c.content);
    auto document = config::read_config_document(path, "Config file");
    EXPECT_EQ(document ? config::to_compact_json(*document) : document.error(), c.expected) << c.name;
  }
}

TEST(GetServersAt, FindsTheObjectOrExplainsWhyNot) {
  auto document = testing_support::parse(
                      R"({"mcpServers": {"b": {}, "a": {}}, "none": null, "list": [], "text": "x",
                          "projects": {"/p": {"mcpServers": {"x": {}}}, "/q": 3}})")
                      .as_object();
  auto compact = [&](const config::KeyPath& path) {
    auto found = config::get_servers_at(document, path);
    return found ? config::to_compact_json(*found) : found.error();
  };
  EXPECT_EQ(compact({"mcpServers"}), R"({"b":{},"a":{}})");
  EXPECT_EQ(compact({"missing"}), "{}");
  EXPECT_EQ(compact({"none"}), "{}");
  EXPECT_EQ(compact({"list"}), "\"list\" in the config file is not an object");
  EXPECT_EQ(compact({"text"}), "\"text\" in the config file is not an object");
  EXPECT_EQ(compact({"projects", "/p", "mcpServers"}), R"({"x":{}})");
  EXPECT_EQ(compact({"projects", "/q", "mcpServers"}), "{}");
  EXPECT_EQ(compact({"projects", "/r", "mcpServers"}), "{}");
}

TEST(SetAtPath, CreatesMissingObjectsAtTheEndAndKeepsPositions) {
  auto document = testing_support::parse(R"({"a": 1, "mcpServers": {"x": 1}, "z": 2})").as_object();
  ASSERT_TRUE(config::set_at_path(document, {"mcpServers"}, json::object{{"y", 2}}).has_value());
  ASSERT_TRUE(config::set_at_path(document, {"projects", "/p", "mcpServers"}, json::object()).has_value());
  EXPECT_EQ(config::to_compact_json(document),
            R"({"a":1,"mcpServers":{"y":2},"z":2,"projects":{"/p":{"mcpServers":{}}}})");
}

TEST(SetAtPath, RefusesToDescendIntoAMemberThatIsNotAnObject) {
  for (std::string mcp : {"\"text\"", "null", "[]", "3"}) {
    auto document = testing_support::parse(R"({"mcp": )" + mcp + "}").as_object();
    auto before = config::to_compact_json(document);
    auto result = config::set_at_path(document, {"mcp", "excluded"}, json::array{"a"});
    ASSERT_FALSE(result.has_value()) << mcp;
    EXPECT_EQ(result.error(), "\"mcp\" in the config file is not an object; nothing was changed");
    EXPECT_EQ(config::to_compact_json(document), before);
  }
}

}  // namespace
