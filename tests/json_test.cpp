// The JSON reader and writer: what is read must be what the file says, and what is written
// must read back to the same document.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <charconv>
#include <cstring>
#include <numeric>
#include <random>
#include <tuple>

#include "config/formats/documents.h"
#include "config/formats/json/json_object.h"
#include "config/formats/json/json_reader.h"
#include "config/formats/json/json_writer.h"
#include "support.h"

namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using config::parse_json;
using config::to_compact_json;
using config::to_pretty_json;

struct SuiteCase {
  std::string name;
  std::string text;
};

// The cases whose bytes are not UTF-8: the suite's package holds them as JavaScript strings, with
// those bytes replaced, so their exact bytes are kept here.
const std::vector<SuiteCase>& cases_not_in_utf8() {
  using namespace std::string_literals;
  static const std::vector<SuiteCase> cases{
      {"i_string_UTF-16LE_with_BOM.json", "\xff\xfe\x5b\x00\x22\x00\xe9\x00\x22\x00\x5d\x00"s},
      {"i_string_UTF-8_invalid_sequence.json", "\x5b\x22\xe6\x97\xa5\xd1\x88\xfa\x22\x5d"s},
      {"i_string_UTF8_surrogate_U+D800.json", "\x5b\x22\xed\xa0\x80\x22\x5d"s},
      {"i_string_invalid_utf-8.json", "\x5b\x22\xff\x22\x5d"s},
      {"i_string_iso_latin_1.json", "\x5b\x22\xe9\x22\x5d"s},
      {"i_string_lone_utf8_continuation_byte.json", "\x5b\x22\x81\x22\x5d"s},
      {"i_string_not_in_unicode_range.json", "\x5b\x22\xf4\xbf\xbf\xbf\x22\x5d"s},
      {"i_string_overlong_sequence_2_bytes.json", "\x5b\x22\xc0\xaf\x22\x5d"s},
      {"i_string_overlong_sequence_6_bytes.json", "\x5b\x22\xfc\x83\xbf\xbf\xbf\xbf\x22\x5d"s},
      {"i_string_overlong_sequence_6_bytes_null.json", "\x5b\x22\xfc\x80\x80\x80\x80\x80\x22\x5d"s},
      {"i_string_truncated-utf-8.json", "\x5b\x22\xe0\xff\x22\x5d"s},
      {"i_string_utf16BE_no_BOM.json", "\x00\x5b\x00\x22\x00\xe9\x00\x22\x00\x5d"s},
      {"i_string_utf16LE_no_BOM.json", "\x5b\x00\x22\x00\xe9\x00\x22\x00\x5d\x00"s},
      {"n_array_a_invalid_utf8.json", "\x5b\x61\xe5\x5d"s},
      {"n_array_invalid_utf8.json", "\x5b\xff\x5d"s},
      {"n_number_invalid-utf-8-in-bigger-int.json", "\x5b\x31\x32\x33\xe5\x5d"s},
      {"n_number_invalid-utf-8-in-exponent.json", "\x5b\x31\x65\x31\xe5\x5d"s},
      {"n_number_invalid-utf-8-in-int.json", "\x5b\x30\xe5\x5d\x0a"s},
      {"n_number_real_with_invalid_utf8_after_e.json", "\x5b\x31\x65\xe5\x5d"s},
      {"n_object_lone_continuation_byte_in_key_and_trailing_comma.json", "\x7b\x22\xb9\x22\x3a\x22\x30\x22\x2c\x7d"s},
      {"n_string_invalid-utf-8-in-escape.json", "\x5b\x22\x5c\x75\xe5\x22\x5d"s},
      {"n_string_invalid_utf8_after_escape.json", "\x5b\x22\x5c\xe5\x22\x5d"s},
      {"n_structure_incomplete_UTF8_BOM.json", "\xef\xbb\x7b\x7d"s},
      {"n_structure_lone-invalid-utf-8.json", "\xe5"s},
      {"n_structure_single_eacute.json", "\xe9"s},
  };
  return cases;
}

// The suite's cases whose names start with the prefix (y_ must be read, n_ refused, i_ either).
std::vector<SuiteCase> suite_cases(std::string_view prefix) {
  std::vector<SuiteCase> cases;
  for (const auto& entry : fs::directory_iterator(MORVANE_JSON_SUITE_DIR)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    auto exact = std::ranges::find(cases_not_in_utf8(), name, &SuiteCase::name);
    cases.push_back({name, exact != cases_not_in_utf8().end() ? exact->text : testing_support::read_file(entry.path())});
  }
  return cases;
}

TEST(JsonReader, ReadsEveryDocumentTheSuiteSaysIsValid) {
  auto cases = suite_cases("y_");
  ASSERT_GT(cases.size(), 90u);
  for (const auto& c : cases) {
    auto parsed = parse_json(c.text);
    EXPECT_TRUE(parsed.has_value()) << c.name << ": " << (parsed ? "" : parsed.error().reason);
  }
}

TEST(JsonReader, RefusesEveryDocumentTheSuiteSaysIsInvalidWithTheParseMessage) {
  auto cases = suite_cases("n_");
  ASSERT_GT(cases.size(), 150u);
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(parse_json(text).has_value()) << name;
    auto document = config::parse_config_text(text, "Config file");
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) continue;  // blank files read as {}
    ASSERT_FALSE(document.has_value()) << name;
    bool parse_message = document.error().starts_with("Config file is not valid JSON (line ");
    bool utf8_message = document.error() == "Config file could not be read: the file is not valid UTF-8 text";
    bool not_object = document.error() == "Config file must contain a JSON object at the top level";
    EXPECT_TRUE(parse_message || utf8_message || not_object) << name << ": " << document.error();
  }
}

TEST(JsonReader, AnswersTheImplementationDefinedCasesWithoutCrashing) {
  for (const auto& c : suite_cases("i_")) (void)parse_json(c.text);
}

TEST(JsonReader, KeepsMemberOrderAndGivesARepeatedNameItsFirstPlaceAndLastValue) {
  auto value = parse_json(R"({"z": 1, "a": {"y": 2, "b": 3}, "z": 4, "m": 5})").value();
  EXPECT_EQ(to_compact_json(value), R"({"z":4,"a":{"y":2,"b":3},"m":5})");
}

TEST(JsonReader, ReadsDoublesBitForBit) {
  std::mt19937_64 random(20261213);
  std::uniform_real_distribution<double> cost(0.0, 50.0);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 100000; ++i) {
    double original = i % 2 ? cost(random) : std::bit_cast<double>(bits(random) & 0x7FEFFFFFFFFFFFFFull);
    char text[40];
    auto end = std::to_chars(text, text + sizeof text, original).ptr;
    auto parsed = parse_json(std::string_view(text, end - text));
    ASSERT_TRUE(parsed.has_value()) << text;
    double read = parsed->is_double()   ? parsed->get_double()
                  : parsed->is_uint64() ? static_cast<double>(parsed->get_uint64())
                                        : static_cast<double>(parsed->as_int64());
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(original)) << text;
  }
}

TEST(JsonReader, HoldsIntegersOf64BitsExactly) {
  EXPECT_EQ(parse_json("9223372036854775807").value().get_int64(), INT64_MAX);
  EXPECT_EQ(parse_json("-9223372036854775808").value().get_int64(), INT64_MIN);
  EXPECT_EQ(parse_json("18446744073709551615").value().get_uint64(), UINT64_MAX);
  EXPECT_TRUE(parse_json("18446744073709551616").value().is_double());
}

TEST(JsonReader, RefusesDeepNestingWithAMessageInsteadOfCrashing) {
  std::string deep = std::string(config::max_json_depth, '[') + std::string(config::max_json_depth, ']');
  EXPECT_TRUE(parse_json(deep).has_value());
  std::string deeper = std::string(100000, '[') + std::string(100000, ']');
  auto parsed = parse_json(deeper);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().reason, "nested deeper than 400 levels");
}

struct Located {
  std::string text;
  std::size_t line;
  std::size_t column;
  std::string reason;
};

TEST(JsonReader, PointsAtTheErrorByLineAndColumn) {
  const Located cases[] = {
      {"{\n  \"a\": 1,\n}", 3, 1, "unexpected character '}'"},
      {"{\"a\": 1 // note\n}", 1, 9, "unexpected character '/'"},
      {"{\"é\": x}", 1, 7, "unexpected character 'x'"},
      {"{\"a\": [1, 2", 1, 12, "unexpected end of the text"},
      {"{} {}", 1, 4, "unexpected text after the JSON value"},
      {"{\"a\": 1e400}", 1, 12, "number out of range"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().line, c.line) << c.text;
    EXPECT_EQ(parsed.error().column, c.column) << c.text;
    EXPECT_EQ(parsed.error().reason, c.reason) << c.text;
  }
}

struct Written {
  std::string in;
  std::string pretty;
};

// The document as a full read gives it, keeping only the members at the paths.
json::value members_of(const json::value& value, const config::MemberPaths& paths, std::size_t depth,
                       const std::vector<std::size_t>& candidates) {
  json::object kept;
  for (const auto& [key, member] : value.get_object()) {
    std::vector<std::size_t> deeper;
    bool whole = false;
    for (std::size_t c : candidates) {
      if (paths[c][depth] != key && paths[c][depth] != "*") continue;
      if (paths[c].size() == depth + 1) whole = true;
      deeper.push_back(c);
    }
    if (whole || (!deeper.empty() && !member.is_object())) {
      kept[key] = member;
    } else if (!deeper.empty()) {
      kept[key] = members_of(member, paths, depth + 1, deeper);
    }
  }
  return kept;
}

json::value members_of(const json::value& value, const config::MemberPaths& paths) {
  if (!value.is_object()) return value;
  std::vector<std::size_t> all(paths.size());
  std::iota(all.begin(), all.end(), 0);
  return members_of(value, paths, 0, all);
}

// Reading only some members checks the whole text as a full read does, with the same errors, and
// builds exactly those members of what a full read builds.
TEST(JsonReader, ReadsOnlySomeMembersButChecksTheWholeText) {
  const config::MemberPaths paths = {{"mcpServers"}, {"projects", "*", "mcpServers"}, {"projects", "*", "disabled"}, {"a"}};
  std::vector<SuiteCase> cases = suite_cases("");
  ASSERT_GT(cases.size(), 300u);
  cases.push_back({"a document like Claude Code's", R"({"numStartups": 3, "projects": {"/a": {"history": [{"display": "x\u00e9"}], "mcpServers": {"s": {"command": "npx", "args": ["-y"]}}, "disabled": ["s"]}, "/b": {"history": [], "mcpServers": null}, "/c": 7, "/d": {"mcpServers": [1, {"x": 2}]}}, "mcpServers": {"u": {"url": "https://a.example/mcp"}}, "tail": {"mcpServers": {"not": "kept"}}})"});
  cases.push_back({"a repeated member at each level", R"({"a": 1, "projects": {"/a": {"mcpServers": {"x": 1}}, "/a": {"mcpServers": {"y": 2}, "other": 3}}, "a": {"b": [1, 2]}})"});
  cases.push_back({"a wanted member holding a scalar", R"({"mcpServers": "text", "projects": true})"});
  cases.push_back({"an error inside a member left out", R"({"projects": {"/a": {"history": [1, 2,, 3]}}})"});
  cases.push_back({"a number too large inside a member left out", R"({"history": [1e999], "a": 1})"});
  cases.push_back({"an array at the top", R"([{"mcpServers": {}}, 2])"});
  cases.push_back({"a long member name", "{\"" + std::string(5000, 'k') + "\": 1, \"a\": \"" + std::string(5000, 'v') + "\"}"});
  int compared = 0;
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    auto whole = parse_json(text);
    auto some = config::parse_json_members(text, paths);
    ASSERT_EQ(whole.has_value(), some.has_value()) << (whole ? some.error().reason : whole.error().reason);
    if (!whole) {
      EXPECT_EQ(std::tie(some.error().line, some.error().column, some.error().reason),
                std::tie(whole.error().line, whole.error().column, whole.error().reason));
      continue;
    }
    EXPECT_EQ(*some, members_of(*whole, paths)) << to_compact_json(*some);
    ++compared;
  }
  EXPECT_GT(compared, 100);
  EXPECT_EQ(*config::parse_json_members(cases[cases.size() - 7].text, paths),
            json::parse(R"({"projects": {"/a": {"mcpServers": {"s": {"command": "npx", "args": ["-y"]}}, "disabled": ["s"]},
                           "/b": {"mcpServers": null}, "/c": 7, "/d": {"mcpServers": [1, {"x": 2}]}},
                           "mcpServers": {"u": {"url": "https://a.example/mcp"}}})"));
}

TEST(JsonWriter, WritesTheHouseFormat) {
  const Written cases[] = {
      {R"({})", "{}"},
      {R"({"a": [], "b": {}})", "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {R"({"a": [1, {"b": null}], "c": true})",
       "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": true\n}"},
      {R"([1.50, 1e3, 1000.0, -0.0, 0.1, 1e300, 5e-324, 12345678901234567890])",
       "[\n  1.5,\n  1000.0,\n  1000.0,\n  -0.0,\n  0.1,\n  1e+300,\n  5e-324,\n  12345678901234567890\n]"},
      {R"(["\"\\\/\b\f\n\r\t\u0001\u001f\u007f é 😀"])",
       "[\n  \"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é 😀\"\n]"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_pretty_json(parse_json(c.in).value()), c.pretty) << c.in;
}

TEST(JsonWriter, WritesNumbersThatAreNotIntegersInTheirShortestExactForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"123456789012345678901", "1.2345678901234568e+20"},
      {"-123456789012345678901", "-1.2345678901234568e+20"},
      {"100000000000000000000", "1e+20"},
      {"12345678901234567.0", "12345678901234568.0"},
      {"1000", "1000"},
      {"1e3", "1000.0"},
  };
  for (const auto& [in, out] : cases) {
    auto value = parse_json(in).value();
    EXPECT_EQ(to_compact_json(value), out) << in;
    EXPECT_EQ(parse_json(out).value(), value) << in;
  }
}

// JavaScript writes a string cut inside an emoji as a lone surrogate escape; node reads such a
// file, and so must we, writing the escape back unchanged.
TEST(JsonReader, KeepsLoneSurrogateEscapesThroughAReadAndAWrite) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(["\ud83d"])", R"(["\ud83d"])"},
      {R"(["a\uDE00b", "\ud83d\ud83d"])", R"(["a\ude00b","\ud83d\ud83d"])"},
      {R"(["\ud83d\ude00", "\\ud83d"])", R"(["😀","\\ud83d"])"},
      {R"({"\udbff": "é\udc00"})", R"({"\udbff":"é\udc00"})"},
  };
  for (const auto& [in, out] : cases) {
    auto value = parse_json(in);
    ASSERT_TRUE(value.has_value()) << in << ": " << value.error().reason;
    EXPECT_EQ(to_compact_json(*value), out) << in;
    EXPECT_EQ(to_compact_json(parse_json(to_pretty_json(*value)).value()), out) << in;
  }
  auto broken = parse_json(R"({"a": "\ud83d\ud83d", x})");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().column, 23u);
}

TEST(JsonReader, ReadsAndSavesClaudeCodesSettingsWithALoneSurrogate) {
  testing_support::TempHome home;
  home.grant("claude-code");
  fs::path file = home.file(".claude.json");
  testing_support::write_file(file, R"({"history": ["cut \ud83d"], "mcpServers": {"a": {"command": "x"}}})");
  EXPECT_EQ(testing_support::outcome("list_servers", R"({"client": "claude-code"})"),
            R"([{"name":"a","enabled":true,"entry":{"command":"x"}}])");
  EXPECT_EQ(testing_support::changed("set_enabled", R"({"client": "claude-code", "name": "a", "enabled": false})"),
            "null");
  EXPECT_NE(testing_support::read_file(file).find(R"("cut \ud83d")"), std::string::npos);
}

TEST(SafeWrite, RefusesToSaveWhatWouldBeNestedTooDeeplyToReadBack) {
  testing_support::TempHome home;
  home.grant("cursor");
  fs::path file = home.file(".cursor/mcp.json");
  testing_support::write_file(file, R"({"mcpServers": {}})");
  std::string deep = std::string(398, '[') + std::string(398, ']');
  auto saved = testing_support::outcome(
      "save_server", R"({"client": "cursor", "originalName": null, "name": "a", "entry": {"command": "x", "extra": )" + deep + "}}");
  EXPECT_EQ(saved, "Could not write " + file.string() +
                       ": the settings would be nested deeper than 400 levels, more than can be read back; nothing "
                       "was changed");
  EXPECT_EQ(testing_support::read_file(file), R"({"mcpServers": {}})");
  EXPECT_EQ(testing_support::outcome("list_servers", R"({"client": "cursor"})"), "[]");
}

TEST(JsonWriter, WritesWhatReadsBackToTheSameDocument) {
  for (const auto& c : suite_cases("y_")) {
    auto value = parse_json(c.text).value();
    for (const std::string& written : {to_pretty_json(value), to_compact_json(value)}) {
      auto again = parse_json(written);
      ASSERT_TRUE(again.has_value()) << c.name << ": " << written;
      EXPECT_EQ(to_compact_json(*again), to_compact_json(value)) << c.name;
    }
  }
}

TEST(JsonObject, RemovesAMemberKeepingTheOrderOfTheRest) {
  auto object = parse_json(R"({"a": 1, "b": 2, "c": 3, "d": 4})").value().as_object();
  EXPECT_EQ(config::remove_member(object, "b"), json::value(2));
  EXPECT_EQ(to_compact_json(object), R"({"a":1,"c":3,"d":4})");
  EXPECT_FALSE(config::remove_member(object, "x").has_value());
  EXPECT_EQ(to_compact_json(object), R"({"a":1,"c":3,"d":4})");
}

TEST(JsonObject, ReplacesAMemberInPlaceUnderANewName) {
  auto object = parse_json(R"({"a": 1, "b": 2, "c": 3})").value().as_object();
  config::replace_member(object, "b", "z", json::value(9));
  EXPECT_EQ(to_compact_json(object), R"({"a":1,"z":9,"c":3})");
  config::replace_member(object, "z", "z", json::value(8));
  EXPECT_EQ(to_compact_json(object), R"({"a":1,"z":8,"c":3})");
}

}  // namespace
