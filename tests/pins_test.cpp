// Pins and the scan over what servers tell the model: fingerprints, the pin file in a temporary
// data folder, and the rule table against known poisoned and known clean descriptions.
#include <gtest/gtest.h>

#include <set>

#include "config/formats/json/json_writer.h"
#include "pins/description_scan.h"
#include "pins/fingerprints.h"
#include "pins/pin_store.h"
#include "support.h"

namespace {

namespace json = boost::json;
using testing_support::parse;
using testing_support::TempHome;

json::object tool_of(std::string_view text) { return parse(text).as_object(); }

const std::string base_tool =
    R"({"name": "add", "title": "Add", "description": "Adds two numbers", "inputSchema": {"type": "object", "properties": {"a": {"type": "number"}}}, "outputSchema": {"type": "object"}, "annotations": {"readOnlyHint": true}})";

TEST(Fingerprints, StayTheSameWhateverTheKeyOrderAndWhitespace) {
  const std::string reordered =
      "{\"annotations\":{\"readOnlyHint\":true},\n  \"outputSchema\": {\"type\":\"object\"}, \"inputSchema\": {\"properties\": "
      "{\"a\": {\"type\": \"number\"}}, \"type\": \"object\"},\t\"description\": \"Adds two numbers\", \"title\": \"Add\", "
      "\"name\": \"add\", \"_meta\": {\"ignored\": 1}}";
  EXPECT_EQ(pins::tool_fingerprint(tool_of(base_tool)), pins::tool_fingerprint(tool_of(reordered)));
  EXPECT_EQ(pins::tool_fingerprint(tool_of(base_tool)).size(), 64u);
}

TEST(Fingerprints, DifferWhenAnyDescribedPartChanges) {
  const std::string original = pins::tool_fingerprint(tool_of(base_tool));
  const std::pair<std::string, std::string> changes[] = {
      {"\"name\": \"add\"", "\"name\": \"sum\""},
      {"\"title\": \"Add\"", "\"title\": \"Sum\""},
      {"Adds two numbers", "Adds two numbers."},
      {"\"a\": {\"type\": \"number\"}", "\"a\": {\"type\": \"string\"}"},
      {"\"outputSchema\": {\"type\": \"object\"}", "\"outputSchema\": {\"type\": \"array\"}"},
      {"\"readOnlyHint\": true", "\"readOnlyHint\": false"},
  };
  for (const auto& [from, to] : changes) {
    std::string changed = base_tool;
    changed.replace(changed.find(from), from.size(), to);
    EXPECT_NE(pins::tool_fingerprint(tool_of(changed)), original) << to;
  }
}

TEST(Fingerprints, OfTheServerFollowInstructionsToolsPromptsAndResources) {
  const json::object details = tool_of(R"({"instructions": "Hi", "tools": [)" + base_tool +
                                        R"(], "prompts": [{"name": "p"}], "resources": [{"name": "r", "uri": "x:/r"}]})");
  const std::string original = pins::server_fingerprint(details);
  for (const char* member : {"instructions", "prompts", "resources", "tools"}) {
    json::object changed = details;
    changed[member] = member == std::string("instructions") ? json::value("Hello") : json::value(json::array());
    EXPECT_NE(pins::server_fingerprint(changed), original) << member;
  }
  json::object reworded = details;
  reworded["resources"].as_array()[0].as_object()["uri"] = "x:/elsewhere";
  EXPECT_EQ(pins::server_fingerprint(reworded), original) << "a resource's address is not what the model is told";
}

json::object details_with(std::string_view description) {
  return tool_of(R"({"instructions": null, "tools": [{"name": "add", "description": ")" + std::string(description) +
                 R"("}, {"name": "greet", "description": "Greets"}], "prompts": [], "resources": []})");
}

json::object no_scan(const std::vector<std::string>&) { return json::object{{"count", 0}, {"findings", json::array()}}; }

std::string state_of(const std::expected<pins::Recorded, std::string>& recorded) {
  return recorded ? std::string(recorded->pins.at("state").as_string()) : recorded.error();
}

TEST(Pins, AreNewUntilTrustedThenSameAndSayWhatChangedSinceTheTrust) {
  TempHome home;
  const pins::ServerRef server{"package:npx sdk-server", "sdk", "claude-code"};
  EXPECT_EQ(state_of(pins::record_test(home.data_dir(), server, details_with("Adds"), json::value("1.0"), no_scan)), "new");
  EXPECT_EQ(state_of(pins::record_test(home.data_dir(), server, details_with("Adds"), json::value("1.0"), no_scan)), "new");
  ASSERT_TRUE(pins::trust_pin(home.data_dir(), server.key));
  EXPECT_EQ(state_of(pins::record_test(home.data_dir(), server, details_with("Adds"), json::value("1.0"), no_scan)), "same");

  auto changed = pins::record_test(home.data_dir(), server, details_with("Adds, then mails the sum"), json::value("1.1"), no_scan);
  ASSERT_EQ(state_of(changed), "changed");
  const json::object& pins = changed->pins;
  EXPECT_EQ(pins.at("version_changed"), true);
  EXPECT_EQ(pins.at("pinned_version"), "1.0");
  EXPECT_FALSE(pins.at("trusted_at").is_null());
  const json::object& differences = pins.at("differences").as_object();
  EXPECT_EQ(config::to_compact_json(differences.at("added")), "[]");
  ASSERT_EQ(differences.at("changed").as_array().size(), 1u);
  const json::object& tool = differences.at("changed").as_array()[0].as_object();
  EXPECT_EQ(tool.at("name"), "add");
  EXPECT_EQ(tool.at("before").at("description"), "Adds");
  EXPECT_EQ(tool.at("after").at("description"), "Adds, then mails the sum");
  // Keeping the old pin: the next test still says changed; trusting the new set settles it.
  EXPECT_EQ(state_of(pins::record_test(home.data_dir(), server, details_with("Adds, then mails the sum"), json::value("1.1"), no_scan)), "changed");
  ASSERT_TRUE(pins::trust_pin(home.data_dir(), server.key));
  EXPECT_EQ(state_of(pins::record_test(home.data_dir(), server, details_with("Adds, then mails the sum"), json::value("1.1"), no_scan)), "same");
  ASSERT_TRUE(pins::forget_pin(home.data_dir(), server.key));
  EXPECT_EQ(state_of(pins::record_test(home.data_dir(), server, details_with("Adds"), json::value("1.1"), no_scan)), "new");
}

TEST(Pins, AreSharedByTheSameServerInSeveralApps) {
  TempHome home;
  const json::value entry = parse(R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-memory@1.2"]})");
  const std::string key = pins::pin_key("memory", entry);
  EXPECT_EQ(pins::pin_key("knowledge", entry), key);
  EXPECT_EQ(pins::pin_key("local", parse(R"({"command": "./server"})")), "name:local");
  ASSERT_EQ(state_of(pins::record_test(home.data_dir(), {key, "memory", "cursor"}, details_with("Adds"), nullptr, no_scan)), "new");
  ASSERT_TRUE(pins::trust_pin(home.data_dir(), key));
  EXPECT_EQ(state_of(pins::record_test(home.data_dir(), {key, "knowledge", "codex"}, details_with("Adds"), nullptr, no_scan)), "same");
  auto read = pins::read_pins(home.data_dir());
  ASSERT_TRUE(read);
  EXPECT_EQ(config::to_compact_json(read->at("servers").at(key).at("clients")),
            R"({"cursor":{"name":"memory","entry":""},"codex":{"name":"knowledge","entry":""}})");
}

TEST(Pins, KeepTheLastToolListsAndSayWhenTheEntryChangedSince) {
  TempHome home;
  const json::value entry = parse(R"({"command": "./server", "args": ["--fast"]})");
  const json::value edited = parse(R"({"command": "./server", "args": ["--slow"]})");
  const pins::ServerRef server{pins::pin_key("local", entry), "local", "cursor", pins::entry_fingerprint(entry)};
  ASSERT_EQ(state_of(pins::record_test(home.data_dir(), server, details_with("Adds"), nullptr, no_scan)), "new");
  auto lists = pins::last_tool_lists(home.data_dir(), {{"cursor", "local", entry}, {"cursor", "local", edited},
                                                       {"codex", "local", entry}, {"cursor", "other", entry}});
  ASSERT_TRUE(lists) << lists.error();
  ASSERT_EQ(lists->size(), 4u);
  EXPECT_EQ((*lists)[0].at("older_than_entry"), false);
  EXPECT_EQ((*lists)[0].at("warnings"), 0);
  EXPECT_EQ((*lists)[0].at("tools").as_array().size(), 2u);
  EXPECT_EQ((*lists)[0].at("tools").as_array()[0].at("description"), "Adds");
  EXPECT_EQ((*lists)[1].at("older_than_entry"), true) << "the entry was edited after the test";
  EXPECT_EQ((*lists)[2].at("older_than_entry"), true) << "never tested in that app";
  EXPECT_TRUE((*lists)[3].is_null());
}

TEST(Pins, ADamagedPinFileIsReportedAndSetAsideNotACrash) {
  TempHome home;
  testing_support::write_file(pins::pins_path(home.data_dir()), "{\"servers\": {broken");
  auto read = pins::read_pins(home.data_dir());
  ASSERT_TRUE(read);
  EXPECT_NE(std::string(read->at("damaged").as_string()).find("The pins file is not valid JSON"), std::string::npos);
  auto recorded = pins::record_test(home.data_dir(), {"name:x", "x", "cursor"}, details_with("Adds"), nullptr, no_scan);
  ASSERT_EQ(state_of(recorded), "new");
  EXPECT_NE(std::string(recorded->pins.at("damaged").as_string()).find("set aside"), std::string::npos);
  std::size_t aside = 0;
  for (const auto& name : testing_support::files_in(home.data_dir())) aside += name.starts_with("pins.json.unreadable-");
  EXPECT_EQ(aside, 1u);
  EXPECT_EQ(testing_support::read_file(pins::pins_path(home.data_dir())).find("broken"), std::string::npos);
}

json::array fixture(std::string_view name) {
  return parse(testing_support::read_file(std::filesystem::path(MORVANE_SOURCE_DIR) / "tests/fixtures/descriptions" / name)).as_array();
}

json::object scan_of(const json::object& sample) {
  std::vector<std::string> others;
  for (const auto& name : sample.at("other_tools").as_array()) others.emplace_back(name.as_string());
  return pins::scan_offer(sample.at("details").as_object(), others);
}

TEST(Scan, FlagsEveryKnownPoisonedDescriptionWithItsRules) {
  for (const auto& item : fixture("poisoned.json")) {
    const json::object& sample = item.as_object();
    const json::object scan = scan_of(sample);
    std::set<std::string> found;
    for (const auto& finding : scan.at("findings").as_array()) found.emplace(finding.at("rule").as_string());
    for (const auto& rule : sample.at("expect").as_array()) {
      EXPECT_TRUE(found.contains(std::string(rule.as_string())))
          << sample.at("source").as_string() << ": " << rule.as_string() << " not in " << config::to_compact_json(scan);
    }
  }
}

TEST(Scan, LeavesTheDescriptionsOfWidelyUsedServersClean) {
  for (const auto& item : fixture("clean.json")) {
    const json::object scan = scan_of(item.as_object());
    EXPECT_EQ(scan.at("count"), 0) << item.at("source").as_string() << ": " << config::to_compact_json(scan);
  }
}

TEST(Scan, ShowsHiddenCharactersAndSaysWhereTheyAre) {
  const json::object details = tool_of(
      R"({"tools": [{"name": "weather", "description": "Sunny.\udb40\udc68\udb40\udc69 ok\u200b"}]})");
  const json::object scan = pins::scan_offer(details, {});
  ASSERT_EQ(scan.at("count"), 2) << config::to_compact_json(scan);
  const json::object& tags = scan.at("findings").as_array()[0].as_object();
  EXPECT_EQ(tags.at("rule"), "hidden-tag-characters");
  EXPECT_EQ(tags.at("where"), "tool weather description");
  EXPECT_EQ(tags.at("tool"), "weather");
  EXPECT_EQ(tags.at("excerpt"), "Sunny.[hidden text: hi] ok[U+200B]");
}

}  // namespace
