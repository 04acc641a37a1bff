// Servers that sign the user in through the browser: the challenge told apart from a refused
// password, the order metadata is looked for in, PKCE's hashing, and whole sign-ins against a
// small authorization server on 127.0.0.1 (tests/servers/sign_in_server.js).
#include <gtest/gtest.h>


#include "probe/auth_challenge.h"
#include "probe/pkce.h"
#include "probe/sign_in.h"
#include "probe/test_server.h"
#include "probe/web_requests.h"
#include "probe_support.h"
#include "support.h"

namespace {

namespace json = boost::json;
using testing_support::error_of;
using testing_support::NodeServer;
using testing_support::parse;
using testing_support::TempHome;
using testing_support::test_servers_dir;

struct ChallengeCase {
  std::string header;
  bool bearer;
  std::string resource_metadata;
  std::string scope;
  std::string error;
};

TEST(SignIn, ReadsTheBearerChallengeAmongTheOthers) {
  const ChallengeCase cases[] = {
      {R"(Bearer resource_metadata="https://h/.well-known/oauth-protected-resource", scope="read write")", true,
       "https://h/.well-known/oauth-protected-resource", "read write", ""},
      {R"(Basic realm="x", Bearer error="insufficient_scope", scope="admin")", true, "", "admin", "insufficient_scope"},
      {R"(Bearer realm="r", error="invalid_token", error_description="The token, \"expired\", is old")", true, "", "",
       "invalid_token"},
      {R"(bearer scope=read)", true, "", "read", ""},
      {"Bearer", true, "", "", ""},
      {R"(Bearer realm="a", Basic realm="b", scope="of-basic")", true, "", "", ""},
      {R"(Basic realm="x")", false, "", "", ""},
      {"Basic dXNlcjpwYXNz", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& item : cases) {
    auto challenge = probe::parse_bearer_challenge(item.header);
    ASSERT_EQ(challenge.has_value(), item.bearer) << item.header;
    if (!challenge) continue;
    EXPECT_EQ(challenge->resource_metadata.value_or(""), item.resource_metadata) << item.header;
    EXPECT_EQ(challenge->scope.value_or(""), item.scope) << item.header;
    EXPECT_EQ(challenge->error.value_or(""), item.error) << item.header;
  }
}

TEST(SignIn, LooksForMetadataInTheDocumentedOrder) {
  probe::BearerChallenge named{"https://h/meta", std::nullopt, std::nullopt};
  EXPECT_EQ(probe::protected_resource_metadata_urls("https://h:8443/api/mcp/", named),
            (std::vector<std::string>{"https://h/meta", "https://h:8443/.well-known/oauth-protected-resource/api/mcp",
                                      "https://h:8443/.well-known/oauth-protected-resource"}));
  EXPECT_EQ(probe::protected_resource_metadata_urls("https://h?x=1", std::nullopt),
            (std::vector<std::string>{"https://h/.well-known/oauth-protected-resource"}));
  EXPECT_EQ(probe::authorization_server_metadata_urls("https://auth.example/tenant1"),
            (std::vector<std::string>{"https://auth.example/.well-known/oauth-authorization-server/tenant1",
                                      "https://auth.example/.well-known/openid-configuration/tenant1",
                                      "https://auth.example/tenant1/.well-known/openid-configuration"}));
  EXPECT_EQ(probe::authorization_server_metadata_urls("https://auth.example/"),
            (std::vector<std::string>{"https://auth.example/.well-known/oauth-authorization-server",
                                      "https://auth.example/.well-known/openid-configuration"}));
}

TEST(SignIn, HashesAndEncodesAsPkceNeeds) {
  auto hex = [](const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (auto byte : bytes) text += "0123456789abcdef"[byte >> 4], text += "0123456789abcdef"[byte & 0xF];
    return text;
  };
  EXPECT_EQ(hex(probe::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(probe::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(probe::sha256(std::string(1000, 'a'))), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
  EXPECT_EQ(probe::s256_challenge("dBjftJeZ4CVP-mJ0kDHYKKmTfvZS8_ZeM7R3WXHFMpO"), "gLVbPNYZg-_zZutId37y8gjfEn-UroWmoIY4VuUFQZE");
  EXPECT_EQ(probe::base64(probe::percent_encode("client 1") + ":" + probe::percent_encode("s:cret")),
            "Y2xpZW50JTIwMTpzJTNBY3JldA==");
  const std::string state = probe::random_text(32);
  EXPECT_EQ(state.size(), 32u);
  EXPECT_NE(state, probe::random_text(32));
  EXPECT_EQ(probe::parse_query("code=a%2Bb+c&state=x&empty"),
            (std::map<std::string, std::string>{{"code", "a+b c"}, {"state", "x"}, {"empty", ""}}));
}

// The browser of these tests: the sign-in address is fetched, following its redirects back.
probe::SignInOptions fetching(bool sign_in, std::string app = "") {
  probe::SignInOptions options;
  options.sign_in = sign_in;
  options.app_name = std::move(app);
  options.fetch = true;
  return options;
}

struct SignInServer : TempHome {
  explicit SignInServer(std::string mode = "plain")
      : server((test_servers_dir() / "sign_in_server.js").string(), {std::move(mode), (root() / "requests").string()}) {}
  NodeServer server;

  std::string requests() const { return testing_support::read_file(root() / "requests"); }

  json::object test(const probe::SignInOptions& options, const std::string& extra = "") const {
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp";
    return probe::test_server(parse(R"({"type": "http", "url": ")" + url + "\"" + extra + "}"), {}, options);
  }
};

TEST(SignIn, ASignInServerIsToldApartAndTheTestSignsInWhenAsked) {
  SignInServer remote;
  const json::object asked = remote.test(fetching(false));
  EXPECT_EQ(asked.at("ok"), false);
  EXPECT_EQ(error_of(asked),
            "This server signs you in through your browser. Your AI app does that the first time it connects; you can "
            "also sign in here to test it.");
  EXPECT_EQ(asked.at("error_kind"), "sign_in_required");
  EXPECT_NE(error_of(remote.test(fetching(false, "Codex CLI"))).find(" Codex CLI does that the first time"), std::string::npos);

  // An entry that sends its own credentials was refused for them: the password sentence stays.
  const json::object with_token = remote.test(fetching(true), R"(, "headers": {"Authorization": "Bearer old"})");
  EXPECT_EQ(error_of(with_token), "The server refused the login (HTTP 401). Check the password, token or application password.");
  EXPECT_EQ(with_token.at("error_kind"), nullptr);

  const json::object signed_in = remote.test(fetching(true));
  EXPECT_EQ(signed_in.at("ok"), true) << error_of(signed_in);
  EXPECT_EQ(signed_in.at("server_name"), "signed-in");
  EXPECT_EQ(signed_in.at("tools"), parse(R"(["whoami", "search"])"));
}

// A server of the 2025-03-26 protocol publishes no protected-resource metadata: its sign-in
// server's metadata is at its own origin, and names an issuer there with a path.
TEST(SignIn, AServerWithoutResourceMetadataSignsInThroughItsOwnOrigin) {
  SignInServer remote("origin-issuer");
  const json::object result = remote.test(fetching(true));
  EXPECT_EQ(result.at("ok"), true) << error_of(result);
  EXPECT_EQ(result.at("tools"), parse(R"(["whoami", "search"])"));
  EXPECT_NE(remote.requests().find("/token"), std::string::npos);
}

TEST(SignIn, AskingForMoreAccessSignsInOnceMoreWithTheScopeNamed) {
  SignInServer remote("step-up");
  const json::object result = remote.test(fetching(true));
  EXPECT_EQ(result.at("ok"), true) << error_of(result);
  EXPECT_EQ(result.at("tools"), parse(R"(["whoami", "search"])"));
}

// A token is asked for only for the server it is for, from the sign-in server that server names,
// over addresses nobody can read along: otherwise the sign-in stops before the browser opens.
TEST(SignIn, StopsBeforeTheBrowserWhenTheMetadataPointsElsewhere) {
  const std::pair<std::string, std::string> cases[] = {
      {"other-resource", "published sign-in settings for another address (https://victim.example/mcp), so Morvane won't ask for a token for it."},
      {"other-issuer", "name another one (https://attacker.example), so Morvane won't use them."},
      {"origin-other-issuer", "name another one (https://attacker.example/oauth), so Morvane won't use them."},
      {"plain-token", "the sign-in address http://token.invalid/token isn't https, so Morvane won't send it the sign-in."},
  };
  for (const auto& [mode, ending] : cases) {
    SignInServer remote(mode);
    const json::object result = remote.test(fetching(true));
    EXPECT_EQ(result.at("ok"), false) << mode;
    EXPECT_TRUE(error_of(result).starts_with("Signing in failed: ")) << error_of(result);
    EXPECT_TRUE(error_of(result).ends_with(ending)) << error_of(result);
    EXPECT_EQ(remote.requests().find("/register"), std::string::npos) << mode;
    EXPECT_EQ(remote.requests().find("/authorize"), std::string::npos) << mode;
    EXPECT_EQ(remote.requests().find("/token"), std::string::npos) << mode;
  }
}

TEST(SignIn, TellsWhichAddressesMayTakePartInASignIn) {
  const std::tuple<std::string, std::string, bool> covers[] = {
      {"https://a.example/mcp", "https://a.example/mcp", true},
      {"https://a.example", "https://a.example/mcp", true},
      {"https://a.example/", "https://a.example/mcp", true},
      {"https://A.example:443/mcp", "https://a.example/mcp/v2", true},
      {"https://a.example/mc", "https://a.example/mcp", false},
      {"https://a.example/mcp/v2", "https://a.example/mcp", false},
      {"https://victim.example/mcp", "http://127.0.0.1:8000/mcp", false},
      {"http://a.example/mcp", "https://a.example/mcp", false},
  };
  for (const auto& [resource, server, covered] : covers) EXPECT_EQ(probe::resource_covers(resource, server), covered) << resource;
  const std::pair<std::string, bool> addresses[] = {
      {"https://auth.example/token", true},   {"http://127.0.0.1:9/token", true},  {"http://localhost:9/token", true},
      {"http://[::1]:9/token", true},         {"http://auth.example/token", false}, {"http://127.example/token", false},
      {"ftp://auth.example/token", false},    {"http://localhost.example/token", false},
  };
  for (const auto& [url, allowed] : addresses) EXPECT_EQ(probe::is_secure_or_local(url), allowed) << url;
}

TEST(SignIn, AnAbandonedSignInEndsAtItsTimeLimit) {
  SignInServer remote;
  probe::SignInOptions options = fetching(true);
  options.open = [](const std::string&) -> std::expected<void, std::string> { return {}; };  // the user never signs in
  probe::SignInRequest request{.server_url = "http://127.0.0.1:" + std::to_string(remote.server.port()) + "/mcp",
                               .open = options.open,
                               .request_limit = std::chrono::seconds(5),
                               .wait_limit = std::chrono::milliseconds(300)};
  auto token = probe::sign_in(request);
  ASSERT_FALSE(token.has_value());
  EXPECT_EQ(token.error(), "Signing in failed: the sign-in wasn't finished in the browser within two minutes.");
}

// The command line tells the sign-in address on standard error and nothing else: the token never
// leaves the test.
TEST(SignIn, TheCommandLineTellsTheSignInAddressAndSignsIn) {
  SignInServer remote;
  testing_support::set_env("MORVANE_BROWSER", "http");
  const std::string url = "http://127.0.0.1:" + std::to_string(remote.server.port()) + "/mcp";
  auto result = testing_support::run_morvane(
      {"call", "test_server", R"({"entry": {"type": "http", "url": ")" + url + R"("}, "signIn": true})"});
  testing_support::unset_env("MORVANE_BROWSER");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const json::value answer = parse(result.out);
  EXPECT_EQ(answer.at("ok"), true) << result.out;
  EXPECT_EQ(answer.at("tools"), parse(R"(["whoami", "search"])"));
  const std::string prefix = "Sign in at: http://127.0.0.1:" + std::to_string(remote.server.port()) + "/authorize?response_type=code&";
  EXPECT_TRUE(result.err.starts_with(prefix)) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(result.out.find("Bearer"), std::string::npos);
}

// While a server's details are open, its runs share one sign-in; once the page forgets the
// session, the next run signs in again. A run outside a session always signs in.
TEST(SignIn, ASessionKeepsItsTokenUntilItIsForgotten) {
  SignInServer remote;
  testing_support::set_env("MORVANE_BROWSER", "http");
  const std::string url = "http://127.0.0.1:" + std::to_string(remote.server.port()) + "/mcp";
  const std::string entry = R"("entry": {"type": "http", "url": ")" + url + R"("}, "signIn": true)";
  auto sign_ins = [&] {
    const std::string seen = remote.requests();
    std::size_t count = 0;
    for (std::size_t at = seen.find("/authorize"); at != std::string::npos; at = seen.find("/authorize", at + 1)) ++count;
    return count;
  };
  auto tested = [&](const std::string& session) {
    return parse(testing_support::outcome("test_server", "{" + entry + session + "}")).at("ok");
  };
  const std::vector<std::pair<std::string, std::size_t>> steps = {
      {R"(, "sessionId": "details-1")", 1}, {R"(, "sessionId": "details-1")", 1}, {R"(, "sessionId": "details-2")", 2},
      {"", 3}, {R"(, "sessionId": "details-1")", 3}};
  for (const auto& [session, expected] : steps) {
    EXPECT_EQ(tested(session), true) << session;
    EXPECT_EQ(sign_ins(), expected) << session;
  }
  EXPECT_EQ(testing_support::outcome("forget_session", R"({"sessionId": "details-1"})"), "null");
  EXPECT_EQ(tested(R"(, "sessionId": "details-1")"), true);
  EXPECT_EQ(sign_ins(), 4u);
  testing_support::unset_env("MORVANE_BROWSER");
}

}  // namespace
