// A server whose answers have the wrong types wherever MCP gives them one, over stdio (a node
// program, which can't run as a child in Wine) and over HTTP: Morvane leaves out each ill-typed
// tool, prompt and resource with the reason, hands ill-typed content on as its JSON, and never
// puts an ill-typed question to the user.
#include <gtest/gtest.h>

#include "config/formats/json/json_writer.h"
#include "probe_support.h"
#include "support.h"

namespace {

namespace json = boost::json;
using testing_support::parse;
using testing_support::test_servers_dir;

const std::string script = (test_servers_dir() / "hostile_server.js").string();

// The hostile server over each transport: its entry, while it runs.
struct Hostile {
  testing_support::NodeServer remote{script, {"http"}};
  std::vector<std::pair<std::string, std::string>> entries() const {
    return {{"stdio", R"({"command": "node", "args": [")" + script + R"(", "stdio"]})"},
            {"http", R"({"url": "http://127.0.0.1:)" + std::to_string(remote.port()) + R"(/mcp"})"}};
  }
};

std::string names_of(const json::value& list) {
  std::string names;
  for (const auto& item : list.as_array()) names += (names.empty() ? "" : ", ") + config::to_compact_json(item.at("name"));
  return names;
}

json::object call(const std::string& entry, const std::string& tool, probe::InputPolicy policy = probe::InputPolicy::decline) {
  return probe::call_tool(parse(entry), probe::ToolCall{tool, json::object(), policy, {}}, testing_support::quick_limits());
}

TEST(HostileServer, ItsIllTypedToolsPromptsAndResourcesAreLeftOutWithTheReason) {
  Hostile hostile;
  for (const auto& [transport, entry] : hostile.entries()) {
    auto result = testing_support::run_entry(entry);
    ASSERT_EQ(result.at("ok"), true) << transport << ": " << testing_support::error_of(result);
    const json::object& details = result.at("details").as_object();
    EXPECT_EQ(details.at("server"), parse(R"({"name": null, "version": null, "title": null})")) << transport;
    EXPECT_EQ(details.at("instructions"), nullptr) << transport;
    EXPECT_EQ(details.at("refused_tools"), parse(R"([
      {"name": "wrong-title", "reason": "its title isn't a text"},
      {"name": "wrong-annotations", "reason": "its annotations's readOnlyHint isn't true or false"},
      {"name": null, "reason": "its name isn't a text"}])")) << transport;
    EXPECT_EQ(details.at("tools").as_array().size(), 5007u) << transport;
    EXPECT_EQ(details.at("refused_prompts"), parse(R"([
      {"name": "wrong-arguments", "reason": "its arguments isn't a list"},
      {"name": "wrong-argument", "reason": "an item of its arguments's name isn't a text"}])")) << transport;
    EXPECT_EQ(names_of(details.at("prompts")), "\"fine-prompt\"") << transport;
    EXPECT_EQ(details.at("refused_resources"), parse(R"([
      {"name": "wrong-uri", "reason": "its uri isn't a text"},
      {"name": "wrong-type", "reason": "its mimeType isn't a text"}])")) << transport;
    EXPECT_EQ(names_of(details.at("resources")), "\"fine-resource\"") << transport;
  }
}

TEST(HostileServer, IllTypedContentIsHandedOnAsItsJsonBesideTheSoundPieces) {
  Hostile hostile;
  for (const auto& [transport, entry] : hostile.entries()) {
    auto result = call(entry, "ill-typed-content");
    ASSERT_EQ(result.at("ok"), true) << transport << ": " << testing_support::error_of(result);
    EXPECT_EQ(result.at("content"), parse(R"([
      {"type": "ill_typed", "reason": "its text isn't a text", "json": "{\"type\":\"text\",\"text\":{\"not\":\"a text\"}}"},
      {"type": "ill_typed", "reason": "its resource's uri isn't a text",
       "json": "{\"type\":\"resource\",\"resource\":{\"uri\":{\"not\":\"a text\"},\"mimeType\":{\"not\":\"a text\"},\"text\":\"x\"}}"},
      {"type": "ill_typed", "reason": "its data isn't a text", "json": "{\"type\":\"image\",\"data\":5,\"mimeType\":\"image/png\"}"},
      {"type": "ill_typed", "reason": "it isn't an object", "json": "7"},
      {"type": "text", "text": "The one sound piece."}])")) << transport;
  }
}

TEST(HostileServer, AQuestionWhoseMessageIsNotATextIsNeverPutToTheUser) {
  Hostile hostile;
  for (const auto& [transport, entry] : hostile.entries()) {
    int asked = 0;
    probe::ToolCall request{"wrong-question", json::object(), probe::InputPolicy::ask, [&](const json::object&) {
                              ++asked;
                              return json::object{{"action", "accept"}, {"content", json::object()}};
                            }};
    auto result = probe::call_tool(parse(entry), request, testing_support::quick_limits());
    EXPECT_EQ(asked, 0) << transport;
    EXPECT_EQ(result.at("content"), parse(R"([{"type": "text", "text": "The client didn't answer the question."}])")) << transport;
    auto sound = call(entry, "looping-question", probe::InputPolicy::accept_defaults);
    EXPECT_EQ(sound.at("content"), parse(R"([{"type": "text", "text": "Answered: {\"action\":\"accept\",\"content\":{}}"}])")) << transport;
  }
}

}  // namespace
