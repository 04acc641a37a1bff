// The rules for server names and entries.
#include <gtest/gtest.h>

#include "config/apps/server_entries.h"
#include "support.h"

namespace {

struct NameCase {
  std::string name;
  std::string expected;  // the trimmed name, or the message
};

std::string invalid(const std::string& name) {
  return "\"" + name + "\" is not a valid server name (no slashes or control characters, max 100)";
}

TEST(ValidateServerName, TrimsAndRefusesWhatAFileNameCannotHold) {
  const NameCase cases[] = {
      {"  github  ", "github"},
      {"\u3000\u00a0github\u2003\u0085", "github"},
      {"   ", "Server name cannot be empty"},
      {"", "Server name cannot be empty"},
      {"\u2028", "Server name cannot be empty"},
      {"a/b", invalid("a/b")},
      {"a\\b", invalid("a\\b")},
      {"a\tb", invalid("a\tb")},
      {"a\x7f" "b", invalid("a\x7f" "b")},
      {"a\u0085b", invalid("a\u0085b")},
      {"a\u009fb", invalid("a\u009fb")},
      {"caf\u00e9 \u00a0b", "caf\u00e9 \u00a0b"},
      {std::string(100, 'n'), std::string(100, 'n')},
      {std::string(101, 'n'), invalid(std::string(101, 'n'))},
  };
  for (const auto& c : cases) {
    auto result = config::validate_server_name(c.name);
    EXPECT_EQ(result ? *result : result.error(), c.expected) << c.name;
  }
}

TEST(ValidateServerName, CountsTheLimitInUtf8Bytes) {
  std::string forty_three_byte;
  for (int i = 0; i < 40; ++i) forty_three_byte += "\u20ac";
  EXPECT_EQ(config::validate_server_name(forty_three_byte).error(), invalid(forty_three_byte));
  std::string hundred_bytes = std::string(97, 'a') + "\u20ac";
  EXPECT_EQ(config::validate_server_name(hundred_bytes).value(), hundred_bytes);
}

struct EntryCase {
  std::string entry;
  std::string expected;  // "" when valid
};

TEST(ValidateServerEntry, AppliesTheRulesInOrder) {
  const std::string needs = "Server entry needs a \"command\" (local server) or a \"url\" (remote server)";
  const EntryCase cases[] = {
      {R"({"command": "npx", "args": ["-y", "x"], "env": {"K": "v"}})", ""},
      {R"({"httpUrl": "x"})", ""},
      {R"({"serverUrl": "https://a"})", ""},
      {R"({"command": " ", "url": "https://a"})", ""},
      {R"({"url": "https://a", "args": [], "env": {}})", ""},
      {R"([])", "Server entry must be a JSON object"},
      {R"("npx")", "Server entry must be a JSON object"},
      {R"({"url": "  "})", needs},
      {R"({"command": 3, "args": "x"})", needs},
      {R"({"command": "\u3000"})", needs},
      {R"({"command": "npx", "args": ["-y", 3]})", "\"args\" must be a list of strings"},
      {R"({"command": "npx", "args": null})", "\"args\" must be a list of strings"},
      {R"({"command": "npx", "args": [3], "env": 1})", "\"args\" must be a list of strings"},
      {R"({"command": "npx", "env": {"K": 1}})", "\"env\" must map names to string values"},
      {R"({"command": "npx", "env": null})", "\"env\" must map names to string values"},
      {R"({"command": "npx", "env": ["K"]})", "\"env\" must map names to string values"},
  };
  for (const auto& c : cases) {
    auto result = config::validate_server_entry(testing_support::parse(c.entry));
    EXPECT_EQ(result ? "" : result.error(), c.expected) << c.entry;
  }
}

}  // namespace
