// What every window shares: where the view may go, and the bridge's messages and replies.
#include <gtest/gtest.h>

#include "shell/bridge_protocol.h"
#include "shell/navigation_policy.h"
#include "shell/page_origin.h"

namespace {

using shell::Navigation;

TEST(NavigationPolicy, KeepsTheViewOnItsOwnPage) {
  const std::pair<std::string, Navigation> cases[] = {
      {"morvane://app/index.html", Navigation::allow},
      {"morvane://app", Navigation::allow},
      {"about:blank", Navigation::allow},
      {"morvane://application/x", Navigation::refuse},
      {"morvane://app.evil/x", Navigation::refuse},
      {"https://modelcontextprotocol.io/", Navigation::open_in_browser},
      {"http://localhost:1420/", Navigation::open_in_browser},  // no development page in this build
      {"file:///etc/passwd", Navigation::refuse},
      {"javascript:alert(1)", Navigation::refuse},
      {"data:text/html,x", Navigation::refuse},
  };
  for (const auto& [uri, verdict] : cases) EXPECT_EQ(shell::judge_navigation(uri), verdict) << uri;
}

TEST(BridgeProtocol, ReadsCallsAndRefusesWhatItCannotRun) {
  auto invoke = shell::read_bridge_call("invoke", "list_servers", R"({"client": "cursor"})");
  ASSERT_TRUE(invoke.has_value());
  EXPECT_EQ(invoke->kind, shell::BridgeKind::invoke);
  EXPECT_EQ(invoke->name, "list_servers");
  EXPECT_EQ(invoke->args.at("client"), "cursor");
  EXPECT_EQ(shell::read_bridge_call("clipboard", "", "")->kind, shell::BridgeKind::clipboard);
  for (std::string args : {"[]", "", "{", "\"x\""}) {
    EXPECT_EQ(shell::read_bridge_call("invoke", "x", args).error().message, "The arguments must be a JSON object");
  }
  EXPECT_EQ(shell::read_bridge_call("eval", "x", "{}").error().message, "Unknown request");
}

TEST(BridgeProtocol, AnswersOnlyTheApplicationsOwnPage) {
  EXPECT_TRUE(shell::may_call_bridge("morvane://app/index.html"));
  EXPECT_FALSE(shell::may_call_bridge("https://example.com/"));
  EXPECT_FALSE(shell::may_call_bridge("morvane://apps/"));
  EXPECT_EQ(shell::bridge_reply(boost::json::value{{"a", 1}}).value(), R"({"a":1})");
  commands::Answer failed = std::unexpected(commands::CallFailure{commands::CallFailure::Kind::failed, "No"});
  EXPECT_EQ(shell::bridge_reply(failed).error(), "No");
}

TEST(BridgeProtocol, DefinesAFrozenBridgeOverTheViewsOwnPost) {
  std::string script = shell::bridge_page_script("makePost()");
  EXPECT_NE(script.find("const post = makePost();"), std::string::npos);
  EXPECT_NE(script.find("Object.freeze"), std::string::npos);
  EXPECT_NE(script.find("writable: false, configurable: false"), std::string::npos);
}

TEST(PageOrigin, ServesEveryFileWithThePolicyAndNoSniffing) {
  auto headers = shell::page_response_headers("text/html");
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0], (std::pair<std::string_view, std::string_view>{"Content-Type", "text/html"}));
  EXPECT_EQ(headers[1].first, "Content-Security-Policy");
  EXPECT_NE(headers[1].second.find("default-src"), std::string_view::npos);
  EXPECT_EQ(headers[2], (std::pair<std::string_view, std::string_view>{"X-Content-Type-Options", "nosniff"}));
}

}  // namespace
