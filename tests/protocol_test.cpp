// Both eras of MCP: the stateless revision first, the handshake of the earlier ones when the server
// has only that; every page of a list; what a test tells of the server; tool calls and the
// questions a server asks during one; the headers a tool's arguments become.
#include <gtest/gtest.h>

#include <fstream>

#include "config/formats/json/json_writer.h"
#include "probe/protocol.h"
#include "probe/test_server.h"
#include "probe/tool_headers.h"
#include "probe_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::error_of;
using testing_support::fake;
using testing_support::parse;
using testing_support::TempHome;

const std::string speaks_only_2099 =
    "This server speaks only MCP 2099-01-01; Morvane speaks MCP 2024-11-05 to 2026-07-28. Update the server, or check "
    "with its maker which revision it needs.";

struct EraCase {
  std::string mode;
  std::string version;  // empty: the test fails with `error`
  std::string tools;
  std::string error;
  int starts;
};

TEST(Protocol, SpeaksTheNewestRevisionTheServerHasAndStartsItNoMoreThanNeeded) {
  const EraCase cases[] = {
      {"stateless", "2026-07-28", R"(["first","second"])", "", 1},
      {"answer", "2025-11-25", R"(["first","second"])", "", 1},
      {"silent-probe", "2025-11-25", R"(["first","second"])", "", 1},
      {"exit-on-discover", "2025-11-25", R"(["first","second"])", "", 2},
      {"paged", "2026-07-28", R"(["tool-0","tool-1","tool-2","tool-3","tool-4","tool-5"])", "", 1},
      {"discover-2099", "", "[]", speaks_only_2099, 1},
      {"init-2099", "", "[]", speaks_only_2099, 1},
  };
  for (const auto& era : cases) {
    TempHome home;
    const fs::path starts = home.root() / "starts";
    testing_support::set_env("FAKE_SERVER_STARTS", starts.string());
    auto result = testing_support::run_entry(fake(era.mode));
    testing_support::unset_env("FAKE_SERVER_STARTS");
    EXPECT_EQ(error_of(result), era.error) << era.mode;
    EXPECT_EQ(config::to_compact_json(result.at("tools")), era.tools) << era.mode;
    if (!era.version.empty()) {
      EXPECT_EQ(result.at("details").at("protocol_version"), era.version.c_str()) << era.mode;
    }
    const std::string started = testing_support::read_file(starts);
    EXPECT_EQ(std::count(started.begin(), started.end(), '\n'), era.starts) << era.mode;
  }
}

TEST(Protocol, TellsWhatTheServerOffersWithoutItsControlCharacters) {
  auto result = testing_support::run_entry(fake("stateless"));
  ASSERT_EQ(result.at("ok"), true) << error_of(result);
  const json::object& details = result.at("details").as_object();
  EXPECT_EQ(details.at("server"), parse(R"({"name": "fake-stateless", "version": "2.0.0", "title": null})"));
  EXPECT_EQ(details.at("instructions"), "Use [31mfirst[0m.");
  EXPECT_EQ(details.at("capabilities"), parse(R"({"tools": {}})"));
  // A tool without a name of text is left out, named by what it has and why.
  EXPECT_EQ(details.at("tools").as_array().size(), 2u);
  EXPECT_EQ(details.at("refused_tools"), parse(R"([{"name": null, "reason": "its name is missing"},
                                                  {"name": null, "reason": "its name isn't a text"}])"));
  EXPECT_EQ(details.at("prompts"), json::array());
}

TEST(Protocol, KeepsOnlyTheControlCharactersThatLayOutText) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"tab\tand\nline", "tab\tand\nline"},
      {"\x1b]0;title\x07gone\r", "]0;titlegone"},
      {"c1 \xc2\x9b" "31m", "c1 31m"},
      {"caf\xc3\xa9 \xc2\xa0kept", "caf\xc3\xa9 \xc2\xa0kept"},
      {"del\x7f", "del"},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(probe::without_controls(text), kept) << text;
}

TEST(ToolHeaders, MirrorAnnotatedArgumentsInMcpForm) {
  const json::object tool = parse(R"({"name": "t", "inputSchema": {"type": "object", "properties": {
      "region": {"type": "string", "x-mcp-header": "Region"},
      "count": {"type": "integer", "x-mcp-header": "Count"},
      "on": {"type": "boolean", "x-mcp-header": "On"},
      "padded": {"type": "string", "x-mcp-header": "Padded"},
      "world": {"type": "string", "x-mcp-header": "World"},
      "missing": {"type": "string", "x-mcp-header": "Missing"},
      "nothing": {"type": "string", "x-mcp-header": "Nothing"},
      "plain": {"type": "string"}}}})").as_object();
  const json::object arguments = parse(R"({"region": "us west 1", "count": 42, "on": false, "padded": " x ",
      "world": "\u4e16\u754c", "nothing": null, "plain": "not sent"})").as_object();
  EXPECT_EQ(probe::tool_header_fault(tool), std::nullopt);
  const platform::HttpHeaders expected{{"Mcp-Param-Region", "us west 1"},
                                       {"Mcp-Param-Count", "42"},
                                       {"Mcp-Param-On", "false"},
                                       {"Mcp-Param-Padded", "=?base64?IHgg?="},
                                       {"Mcp-Param-World", "=?base64?5LiW55WM?="}};
  EXPECT_EQ(probe::tool_param_headers(tool, arguments), expected);
}

TEST(ToolHeaders, RefuseToolsWhoseHeaderNamesCantBeSent) {
  const std::pair<std::string, bool> properties[] = {
      {R"({"a": {"type": "string", "x-mcp-header": "A"}})", true},
      {R"({"a": {"type": "string", "x-mcp-header": ""}})", false},
      {R"({"a": {"type": "string", "x-mcp-header": "My Region"}})", false},
      {R"({"a": {"type": "string", "x-mcp-header": "Region:Primary"}})", false},
      {R"({"a": {"type": "string", "x-mcp-header": "R\u00e9gion"}})", false},
      {R"({"a": {"type": "string", "x-mcp-header": 7}})", false},
      {R"({"a": {"type": "number", "x-mcp-header": "A"}})", false},
      {R"({"a": {"type": "object", "x-mcp-header": "A"}})", false},
      {R"({"a": {"x-mcp-header": "A"}})", false},
      {R"({"a": {"type": "string", "x-mcp-header": "Same"}, "b": {"type": "string", "x-mcp-header": "same"}})", false},
  };
  for (const auto& [shape, sound] : properties) {
    const json::object tool = parse(R"({"name": "t", "inputSchema": {"type": "object", "properties": )" + shape + "}}").as_object();
    EXPECT_EQ(!probe::tool_header_fault(tool).has_value(), sound) << shape;
  }
}

// The SDK's 2.5.0 server over HTTP, serving both eras, or the new one only.
struct SdkRemote : TempHome {
  explicit SdkRemote(const std::string& legacy)
      : server((testing_support::test_servers_dir() / "sdk_server.mjs").string(), {"http", legacy}) {}
  testing_support::NodeServer server;
  std::string entry() const { return R"({"url": "http://127.0.0.1:)" + std::to_string(server.port()) + R"(/mcp"})"; }
};

json::object call(const std::string& entry, const std::string& tool, const std::string& arguments,
                  probe::InputPolicy policy = probe::InputPolicy::decline) {
  probe::ToolCall request{tool, parse(arguments).as_object(), policy};
  return probe::call_tool(parse(entry), request, testing_support::quick_limits());
}

std::string first_text(const json::object& result) {
  const auto& content = result.at("content").as_array();
  return content.empty() ? "" : std::string(content[0].at("text").as_string());
}

TEST(ToolCall, RunsToolsOfTheSdksServerInBothItsWays) {
  for (const std::string legacy : {"serve", "reject"}) {
    SdkRemote remote(legacy);
    auto tested = testing_support::run_entry(remote.entry());
    ASSERT_EQ(tested.at("ok"), true) << legacy << ": " << error_of(tested);
    EXPECT_EQ(tested.at("tools"), parse(R"(["add", "greet"])"));
    EXPECT_EQ(tested.at("details").at("protocol_version"), "2026-07-28");
    EXPECT_EQ(tested.at("details").at("server").at("title"), "SDK test server");
    EXPECT_EQ(tested.at("details").at("prompts").as_array().size(), 1u);
    auto added = call(remote.entry(), "add", R"({"a": 2, "b": 3})");
    EXPECT_EQ(added.at("ok"), true) << error_of(added);
    EXPECT_EQ(first_text(added), "5");
    EXPECT_EQ(added.at("structuredContent"), parse(R"({"sum": 5})"));
    EXPECT_EQ(added.at("isError"), false);
    EXPECT_EQ(added.at("protocol_version"), "2026-07-28");
    // The server asks a question in a round of its own; the answer follows the policy.
    EXPECT_EQ(first_text(call(remote.entry(), "greet", "{}", probe::InputPolicy::accept_defaults)), "Hello, friend");
    EXPECT_EQ(first_text(call(remote.entry(), "greet", "{}")), "Hello, whoever you are");
  }
}

TEST(ToolCall, SaysWhatWentWrong) {
  SdkRemote remote("serve");
  auto unknown = call(remote.entry(), "nope", "{}");
  EXPECT_EQ(unknown.at("ok"), false);
  EXPECT_EQ(error_of(unknown), "This server has no tool named \"nope\".");
  auto invalid = call(remote.entry(), "add", R"({"a": "two"})");
  EXPECT_TRUE(invalid.at("ok") == false || invalid.at("isError") == true) << config::to_compact_json(invalid);
  auto unreachable = call(R"({"url": "http://127.0.0.1:9/mcp"})", "add", "{}");
  EXPECT_TRUE(error_of(unreachable).starts_with("Couldn't reach http://127.0.0.1:9/mcp: ")) << error_of(unreachable);
  EXPECT_EQ(unreachable.at("protocol_version"), nullptr);
}

}  // namespace
