// Real servers over stdio, started by the command line's own path: the official SDK's 2.5.0
// server in both its ways (serving the earlier revisions too, or refusing them) and the reference
// server built with the earlier SDK. They are node programs, which can't run as children in Wine.
#include <gtest/gtest.h>

#include "config/formats/json/json_writer.h"
#include "support.h"

namespace {

namespace json = boost::json;
using testing_support::test_servers_dir;

std::string node_entry(const std::string& script, const std::string& arguments = "") {
  return R"({"command": "node", "args": [")" + (test_servers_dir() / script).string() + "\"" + arguments + "]}";
}

json::object answer_of(const std::string& command, const std::string& args) {
  auto answer = testing_support::call(command, args);
  EXPECT_TRUE(answer.has_value()) << (answer ? std::string() : answer.error().message);
  return answer ? answer->as_object() : json::object();
}

std::string first_text(const json::object& result) {
  const auto& content = result.at("content").as_array();
  return content.empty() ? "" : std::string(content[0].at("text").as_string());
}

TEST(SdkServers, StatelessServersOverStdioAnswerTestsAndCalls) {
  for (const std::string legacy : {"serve", "reject"}) {
    const std::string entry = node_entry("sdk_server.mjs", R"(, "stdio", ")" + legacy + "\"");
    auto tested = answer_of("test_server", R"({"entry": )" + entry + "}");
    EXPECT_EQ(tested.at("ok"), true) << legacy << ": " << config::to_compact_json(tested);
    EXPECT_EQ(tested.at("details").at("protocol_version"), "2026-07-28") << legacy;
    auto added = answer_of("call_tool", R"({"entry": )" + entry + R"(, "tool": "add", "arguments": {"a": 40, "b": 2}})");
    EXPECT_EQ(first_text(added), "42") << config::to_compact_json(added);
    auto greeted = answer_of("call_tool", R"({"entry": )" + entry + R"(, "tool": "greet", "inputPolicy": "accept-defaults"})");
    EXPECT_EQ(first_text(greeted), "Hello, friend") << config::to_compact_json(greeted);
  }
}

TEST(SdkServers, TheReferenceServerOfTheEarlierSdkAnswersCallsAndQuestions) {
  const std::string entry = node_entry("node_modules/@modelcontextprotocol/server-everything/dist/index.js");
  auto sum = answer_of("call_tool", R"({"entry": )" + entry + R"(, "tool": "get-sum", "arguments": {"a": 2, "b": 3}})");
  EXPECT_EQ(sum.at("protocol_version"), "2025-11-25");
  EXPECT_EQ(first_text(sum), "The sum of 2 and 3 is 5.");
  // Its question arrives as a request of its own during the call; the command line declines
  // unless told to take the form's defaults.
  const std::string asks = R"({"entry": )" + entry + R"(, "tool": "trigger-elicitation-request")";
  EXPECT_NE(first_text(answer_of("call_tool", asks + "}")).find("declined"), std::string::npos);
  auto accepted = answer_of("call_tool", asks + R"(, "inputPolicy": "accept-defaults"})");
  const std::string all = config::to_compact_json(accepted.at("content"));
  EXPECT_NE(all.find("Favorite Integer: 42"), std::string::npos) << all;
  auto image = answer_of("call_tool", R"({"entry": )" + entry + R"(, "tool": "get-tiny-image"})");
  EXPECT_EQ(image.at("content").as_array()[1].at("type"), "image");
  EXPECT_EQ(image.at("content").as_array()[1].at("mimeType"), "image/png");
}

TEST(SdkServers, TheCommandLineRefusesAnUnknownInputPolicy) {
  auto answer = testing_support::call("call_tool", R"({"entry": {"command": "node"}, "tool": "x", "inputPolicy": "ask"})");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message, "Invalid arguments for call_tool: inputPolicy is \"decline\" or \"accept-defaults\"");
}

}  // namespace
