// Server tests over streamable HTTP against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <thread>

#include "probe/redirects.h"
#include "probe/test_server.h"
#include "probe_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::error_of;
using testing_support::NodeServer;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::test_servers_dir;

struct FakeRemote : TempHome {
  fs::path record = root() / "requests";
  NodeServer server{(test_servers_dir() / "fake_http_server.js").string(), {record.string()}};

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server.port()) + path; }

  json::object test(const std::string& path, const std::string& extra = "") const {
    probe::TestLimits limits;
    limits.http_request = std::chrono::seconds(2);
    return probe::test_server(parse(R"({"type": "http", "url": ")" + url(path) + "\"" + extra + "}"), limits);
  }

  // The requests the server received: method and the headers it was sent, name: value.
  std::vector<std::pair<std::string, std::vector<std::string>>> requests() const {
    std::vector<std::pair<std::string, std::vector<std::string>>> seen;
    std::istringstream lines(read_file(record));
    for (std::string line; std::getline(lines, line);) {
      auto request = parse(line);
      std::vector<std::string> headers;
      const auto& raw = request.at("headers").as_array();
      for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        headers.push_back(std::string(raw[i].as_string()) + ": " + std::string(raw[i + 1].as_string()));
      }
      seen.emplace_back(std::string(request.at("method").as_string()), headers);
    }
    return seen;
  }

  // The requests the server received: method and id ("none" for a notification).
  std::vector<std::string> ids() const {
    std::vector<std::string> seen;
    std::istringstream lines(read_file(record));
    for (std::string line; std::getline(lines, line);) {
      auto request = parse(line);
      const json::value* id = request.as_object().if_contains("id");
      seen.push_back(std::string(request.at("method").as_string()) + " " + (id ? json::serialize(*id) : "none"));
    }
    return seen;
  }
};

bool has(const std::vector<std::string>& headers, const std::string& header) {
  return std::ranges::find(headers, header) != headers.end();
}

TEST(HttpTest, CarriesTheSessionAndTheEntrysHeadersThroughTheHandshake) {
  FakeRemote remote;
  testing_support::set_env("MORVANE_TEST_TOKEN", "t0ken");
  auto result = remote.test("/json", R"(, "headers": {"Authorization": "Bearer ${MORVANE_TEST_TOKEN}", "X-Skip": 3,
                                        "accept": "text/plain"})");
  testing_support::unset_env("MORVANE_TEST_TOKEN");
  EXPECT_EQ(result.at("ok"), true) << error_of(result);
  EXPECT_EQ(result.at("server_name"), "remote");
  EXPECT_EQ(result.at("tools"), parse(R"(["search"])"));
  EXPECT_EQ(result.at("stderr"), "");
  EXPECT_EQ(result.at("details").at("protocol_version"), "2025-06-18");
  auto requests = remote.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].first, "server/discover");
  EXPECT_EQ(requests[1].first, "initialize");
  EXPECT_EQ(requests[2].first, "notifications/initialized");
  EXPECT_EQ(requests[3].first, "tools/list");
  for (const auto& [method, headers] : requests) {
    EXPECT_TRUE(has(headers, "Content-Type: application/json")) << method;
    EXPECT_TRUE(has(headers, "Accept: application/json, text/event-stream")) << method;
    EXPECT_TRUE(has(headers, "accept: text/plain")) << method;
    EXPECT_TRUE(has(headers, "Authorization: Bearer t0ken")) << method;
    EXPECT_FALSE(std::ranges::any_of(headers, [](const std::string& h) { return h.starts_with("X-Skip"); }));
  }
  // The probe speaks the stateless revision; the handshake names no version until it is agreed.
  const auto& [probe, probe_headers] = requests[0];
  EXPECT_TRUE(has(probe_headers, "MCP-Protocol-Version: 2026-07-28"));
  EXPECT_TRUE(has(probe_headers, "Mcp-Method: server/discover"));
  EXPECT_FALSE(std::ranges::any_of(requests[1].second, [](const std::string& h) { return h.starts_with("MCP-Protocol-Version"); }));
  for (std::size_t i = 1; i < requests.size(); ++i) {
    const auto& [method, headers] = requests[i];
    EXPECT_EQ(has(headers, "MCP-Protocol-Version: 2025-06-18"), method != "initialize") << method;
    EXPECT_EQ(has(headers, "Mcp-Session-Id: session-1"), method != "initialize") << method;
    EXPECT_FALSE(std::ranges::any_of(headers, [](const std::string& h) { return h.starts_with("Mcp-Method"); })) << method;
  }
}

// The handshake's requests are 1 and 2 whatever came before them; the probe's id is none of theirs.
TEST(HttpTest, TheHandshakeKeepsItsRequestIdsAfterTheStatelessProbe) {
  FakeRemote remote;
  auto result = remote.test("/json");
  EXPECT_EQ(result.at("ok"), true) << error_of(result);
  EXPECT_EQ(remote.ids(), (std::vector<std::string>{"server/discover 1000000000", "initialize 1", "notifications/initialized none",
                                                    "tools/list 2"}));
}

TEST(HttpTest, ReadsAnswersFromEventStreamsAndStopsReadingOnceAnswered) {
  FakeRemote remote;
  auto start = std::chrono::steady_clock::now();
  auto result = remote.test("/sse");
  EXPECT_EQ(result.at("ok"), true) << error_of(result);
  EXPECT_EQ(result.at("tools"), parse(R"(["search"])"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  auto requests = remote.requests();
  EXPECT_TRUE(has(requests[3].second, "Mcp-Session-Id: s-2"));
}

TEST(HttpTest, TurnsHttpFailuresIntoPlainMessages) {
  FakeRemote remote;
  const std::string no_response = "The server's reply didn't contain an MCP response.";
  EXPECT_EQ(remote.test("/pretty").at("ok"), true);  // a JSON body may take several lines
  const std::pair<std::string, std::string> cases[] = {
      {"/string-id", no_response},
      {"/202", no_response},
      {"/401", "The server refused the login (HTTP 401). Check the password, token or application password."},
      {"/403", "The server refused the login (HTTP 403). Check the password, token or application password."},
      {"/404", "The server answered HTTP 404. \u2026" + std::string(292, 'x') + "\u00e9nd</p>"},
  };
  for (const auto& [path, message] : cases) {
    auto result = remote.test(path);
    EXPECT_EQ(result.at("ok"), false) << path;
    EXPECT_EQ(error_of(result), message) << path;
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(remote.test("/never")), no_response);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The legacy transport: no stateless probe (it never carried that revision), messages posted to
// the address the stream names, answers read from the stream.
TEST(HttpTest, SpeaksTheLegacySseTransport) {
  FakeRemote remote;
  auto result = remote.test("/legacy-sse", R"(, "type": "sse", "headers": {"X-Api-Key": "k"})");
  EXPECT_EQ(result.at("ok"), true) << error_of(result);
  EXPECT_EQ(result.at("tools"), parse(R"(["search"])"));
  EXPECT_EQ(result.at("details").at("protocol_version"), "2024-11-05");
  auto requests = remote.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].first, "initialize");
  for (const auto& [method, headers] : requests) EXPECT_TRUE(has(headers, "X-Api-Key: k")) << method;
  auto elsewhere = remote.test("/legacy-sse-elsewhere", R"(, "type": "sse", "headers": {"X-Api-Key": "k"})");
  EXPECT_EQ(error_of(elsewhere), "The server named another address to send messages to: http://localhost:" +
                                     std::to_string(remote.server.port()) + "/legacy-messages");
  EXPECT_EQ(remote.requests().size(), 3u);
}

TEST(HttpTest, SaysWhenTheServerCannotBeReached) {
  TempHome home;
  auto result = probe::test_server(parse(R"({"url": "http://127.0.0.1:9/mcp"})"));
  EXPECT_TRUE(error_of(result).starts_with("Couldn't reach http://127.0.0.1:9/mcp: ")) << error_of(result);
  auto bad_header = probe::test_server(parse(R"({"url": "http://127.0.0.1:9/mcp", "headers": {"X\r\nInjected": "1"}})"));
  EXPECT_EQ(error_of(bad_header), "Couldn't reach http://127.0.0.1:9/mcp: invalid header \"X\r\nInjected\"");
}

}  // namespace

namespace {

// The entry's headers may hold secrets: they go only to the origin the user named.
TEST(HttpTest, FollowsRedirectsOnlyWithinTheOrigin) {
  FakeRemote remote;
  auto same = remote.test("/redirect-same", R"(, "headers": {"X-Api-Key": "secret"})");
  EXPECT_EQ(same.at("ok"), true) << error_of(same);
  auto other = remote.test("/redirect-other", R"(, "headers": {"X-Api-Key": "secret"})");
  EXPECT_EQ(error_of(other), "The server redirected to another address: http://localhost:" +
                                 std::to_string(remote.server.port()) + "/json");
  std::vector<std::string> paths;
  std::istringstream lines(read_file(remote.record));
  for (std::string line; std::getline(lines, line);) paths.emplace_back(parse(line).at("path").as_string());
  EXPECT_EQ(paths, (std::vector<std::string>{"/redirect-same", "/json", "/json", "/json", "/json", "/redirect-other"}));
}

TEST(HttpTest, GivesUpAReplyTooLargeToRead) {
  FakeRemote remote;
  EXPECT_EQ(error_of(remote.test("/flood")), "The server sent a message too large to read.");
}

// A Cancel from the page ends a test that would otherwise wait out its limits (45 s for a local
// server's start, 25 s for each HTTP request), and one that arrives before its run starts it cancelled.
void expect_cancelled_at_once(const std::string& id, const std::string& entry) {
  std::string answer;
  const auto start = std::chrono::steady_clock::now();
  std::thread test([&] { answer = testing_support::outcome("test_server", R"({"runId": ")" + id + R"(", "entry": )" + entry + "}"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(testing_support::outcome("cancel_run", R"({"runId": ")" + id + "\"}"), "null");
  test.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << entry;
  auto result = parse(answer);
  EXPECT_EQ(result.at("error"), "Cancelled.") << entry;
  EXPECT_EQ(result.at("error_kind"), "cancelled") << entry;
}

TEST(CancelRun, EndsAWaitingLocalServerAtOnceAndOneThatCameEarlyStartsCancelled) {
  TempHome home;
  expect_cancelled_at_once("run-stdio", testing_support::fake("silent"));
  EXPECT_EQ(testing_support::outcome("cancel_run", R"({"runId": "early"})"), "null");
  auto early = parse(testing_support::outcome("test_server", R"({"runId": "early", "entry": )" + testing_support::fake("silent") + "}"));
  EXPECT_EQ(early.at("error"), "Cancelled.");
  auto again = parse(testing_support::outcome("test_server", R"({"runId": "early", "entry": )" + testing_support::fake("answer") + "}"));
  EXPECT_EQ(again.at("ok"), true) << "a cancel is used once";
}

TEST(CancelRun, EndsAWaitingRemoteServerAtOnce) {
  FakeRemote remote;
  expect_cancelled_at_once("run-http", R"({"type": "http", "url": ")" + remote.url("/never") + "\"}");
}

TEST(Redirects, ResolveTheLocationAndTellTheOrigin) {
  const std::tuple<std::string, std::string, std::string> resolved[] = {
      {"https://a.example/mcp/v1?x=1", "other", "https://a.example/mcp/other"},
      {"https://a.example/mcp", "/v2", "https://a.example/v2"},
      {"https://a.example/mcp", "//b.example/mcp", "https://b.example/mcp"},
      {"https://a.example/mcp", "http://a.example/mcp", "http://a.example/mcp"},
      {"https://a.example", "mcp", "https://a.example/mcp"},
  };
  for (const auto& [base, location, url] : resolved) EXPECT_EQ(probe::resolve_location(base, location), url) << location;
  const std::tuple<std::string, std::string, bool> origins[] = {
      {"https://A.example/mcp", "https://a.example:443/other", true},
      {"https://a.example/mcp", "http://a.example/mcp", false},
      {"http://a.example/mcp", "http://a.example:8080/mcp", false},
      {"http://[::1]/mcp", "http://[::1]:80/x", true},
      {"https://user@a.example/", "https://a.example/", true},
      {"https://a.example/", "https://a.example.evil/", false},
  };
  for (const auto& [a, b, same] : origins) EXPECT_EQ(probe::origin_of(a) == probe::origin_of(b), same) << a << " " << b;
}

}  // namespace
