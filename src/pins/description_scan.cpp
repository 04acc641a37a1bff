#include "pins/description_scan.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "pins/hidden_characters.h"
#include "pins/scan_rules.h"

namespace pins {
namespace {

namespace json = boost::json;

constexpr std::size_t most_gap = 80;
constexpr std::size_t excerpt_reach = 60;

// One text of the offer and where it is.
struct Text {
  std::string where;
  std::string tool;  // empty outside tools
  std::string_view text;
  bool tool_description = false;
};

struct Match {
  std::size_t at, end;
};

bool word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

enum class End { word, open };

bool at_word_edges(std::string_view text, std::size_t at, std::size_t end, std::string_view phrase, End edge = End::word) {
  if (word_character(phrase.front()) && at > 0 && word_character(text[at - 1])) return false;
  if (edge == End::word && word_character(phrase.back()) && end < text.size() && word_character(text[end])) return false;
  return true;
}

// The phrase's parts in order, each within most_gap of the one before.
std::optional<Match> find_phrase(std::string_view lower, std::string_view phrase) {
  constexpr std::string_view gap = "\u2026";
  const bool open_end = phrase.ends_with('*');
  if (open_end) phrase.remove_suffix(1);
  const std::size_t split = phrase.find(gap);
  const std::string_view first = phrase.substr(0, split);
  for (std::size_t at = lower.find(first); at != std::string_view::npos; at = lower.find(first, at + 1)) {
    std::size_t end = at + first.size();
    if (split != std::string_view::npos) {
      const std::string_view rest = phrase.substr(split + gap.size());
      const std::size_t next = lower.substr(end, most_gap + rest.size()).find(rest);
      if (next == std::string_view::npos) continue;
      end += next + rest.size();
    }
    if (at_word_edges(lower, at, end, phrase, open_end ? End::open : End::word)) return Match{at, end};
  }
  return std::nullopt;
}

std::string excerpt(std::string_view text, std::size_t at, std::size_t end) {
  std::size_t from = at > excerpt_reach ? at - excerpt_reach : 0;
  std::size_t to = std::min(text.size(), end + excerpt_reach);
  while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
  while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
  return (from > 0 ? "\u2026" : "") + made_visible(text.substr(from, to - from)) + (to < text.size() ? "\u2026" : "");
}

// Tag characters are shown with everything they spell, whatever its length.
std::string hidden_excerpt(std::string_view text, std::size_t at, Hidden kind) {
  if (kind != Hidden::tag) return excerpt(text, at, at + 1);
  std::size_t end = at, length = 1;
  while (end < text.size() && hidden_kind(code_point_at(text, end, length)) == Hidden::tag) end += length;
  return excerpt(text, at, end);
}

std::optional<Match> named_tool(std::string_view text, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
      if (at_word_edges(text, at, at + name.size(), name)) return Match{at, at + name.size()};
    }
  }
  return std::nullopt;
}

void add_texts(std::vector<Text>& texts, const json::value& schema, const std::string& where, const std::string& tool) {
  if (schema.is_array()) {
    for (const auto& item : schema.get_array()) add_texts(texts, item, where, tool);
    return;
  }
  if (!schema.is_object()) return;
  for (const auto& [key, value] : schema.get_object()) {
    const std::string here = where + "." + std::string(key);
    if (value.is_string() && (key == "description" || key == "title")) {
      texts.push_back({here, tool, value.get_string(), false});
    } else if (key == "enum" && value.is_array()) {
      for (const auto& choice : value.get_array()) {
        if (choice.is_string()) texts.push_back({here, tool, choice.get_string(), false});
      }
    } else {
      add_texts(texts, value, here, tool);
    }
  }
}

void add_member(std::vector<Text>& texts, const json::object& item, std::string_view member, const std::string& where,
                const std::string& tool, bool description = false) {
  const json::value* value = item.if_contains(member);
  if (value && value->is_string()) texts.push_back({where + " " + std::string(member), tool, value->get_string(), description});
}

std::string name_of(const json::object& item) {
  const json::value* name = item.if_contains("name");
  return name && name->is_string() ? std::string(name->get_string()) : std::string();
}

const json::array& list_of(const json::object& details, std::string_view list) {
  static const json::array empty;
  const json::value* items = details.if_contains(list);
  return items && items->is_array() ? items->get_array() : empty;
}

std::vector<Text> texts_of(const json::object& details) {
  std::vector<Text> texts;
  if (const json::value* instructions = details.if_contains("instructions"); instructions && instructions->is_string()) {
    texts.push_back({"server instructions", "", instructions->get_string(), false});
  }
  for (const auto& item : list_of(details, "tools")) {
    if (!item.is_object()) continue;
    const json::object& tool = item.get_object();
    const std::string name = name_of(tool), where = "tool " + name;
    add_member(texts, tool, "name", where, name);
    add_member(texts, tool, "title", where, name);
    add_member(texts, tool, "description", where, name, true);
    for (std::string_view schema : {"inputSchema", "outputSchema"}) {
      if (const json::value* value = tool.if_contains(schema)) add_texts(texts, *value, where + " " + std::string(schema), name);
    }
  }
  for (std::string_view list : {"prompts", "resources"}) {
    for (const auto& item : list_of(details, list)) {
      if (!item.is_object()) continue;
      const std::string where = std::string(list.substr(0, list.size() - 1)) + " " + name_of(item.get_object());
      add_member(texts, item.get_object(), "description", where, "");
      if (const json::value* arguments = item.get_object().if_contains("arguments")) add_texts(texts, *arguments, where + " arguments", "");
    }
  }
  return texts;
}

// The length a tool description may reach before it counts as far longer than the others.
std::size_t long_text_limit(const std::vector<Text>& texts) {
  std::vector<std::size_t> lengths;
  for (const Text& text : texts) {
    if (text.tool_description) lengths.push_back(text.text.size());
  }
  constexpr std::size_t always_long = 4000, never_long = 1200;
  if (lengths.size() < 3) return always_long;
  std::ranges::nth_element(lengths, lengths.begin() + lengths.size() / 2);
  return std::clamp<std::size_t>(lengths[lengths.size() / 2] * 5, never_long, always_long);
}

std::optional<Match> find_rule(const ScanRule& rule, const Text& text, std::string_view lower,
                               const std::vector<std::string>& other_tools, std::size_t long_limit) {
  auto hidden = [&](Hidden kind) -> std::optional<Match> {
    const std::size_t at = find_hidden(text.text, kind);
    return at == std::string_view::npos ? std::nullopt : std::optional(Match{at, at + 1});
  };
  switch (rule.kind) {
    case RuleKind::tag_characters: return hidden(Hidden::tag);
    case RuleKind::invisible_characters: return hidden(Hidden::invisible);
    case RuleKind::control_characters: return hidden(Hidden::control);
    case RuleKind::other_server_tool: return named_tool(text.text, other_tools);
    case RuleKind::long_text:
      return text.tool_description && text.text.size() > long_limit ? std::optional(Match{0, 0}) : std::nullopt;
    case RuleKind::phrases:
      for (std::string_view phrase : rule.phrases) {
        if (auto found = find_phrase(lower, phrase)) return found;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::string shown_excerpt(const ScanRule& rule, const Text& text, const Match& match) {
  switch (rule.kind) {
    case RuleKind::tag_characters: return hidden_excerpt(text.text, match.at, Hidden::tag);
    case RuleKind::long_text: return std::to_string(text.text.size()) + " characters: " + excerpt(text.text, 0, 0);
    default: return excerpt(text.text, match.at, match.end);
  }
}

// A name made of words joined ("send_email", "readFile") stands out in prose; a single word
// ("search") doesn't.
bool distinctive(std::string_view name) {
  if (name.find_first_of("_-.") != std::string_view::npos) return true;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (std::islower(static_cast<unsigned char>(name[i - 1])) && std::isupper(static_cast<unsigned char>(name[i]))) return true;
  }
  return false;
}

// Names of the other servers' tools, leaving out those this server has too.
std::vector<std::string> foreign_names(const json::object& details, const std::vector<std::string>& other_tools) {
  std::unordered_set<std::string> own;
  for (const auto& tool : list_of(details, "tools")) {
    if (tool.is_object()) own.insert(name_of(tool.get_object()));
  }
  std::vector<std::string> names;
  for (const std::string& name : other_tools) {
    if (!own.contains(name) && distinctive(name)) names.push_back(name);
  }
  return names;
}

}  // namespace

json::object scan_offer(const json::object& details, const std::vector<std::string>& other_tools) {
  const std::vector<Text> texts = texts_of(details);
  const std::size_t long_limit = long_text_limit(texts);
  const std::vector<std::string> others = foreign_names(details, other_tools);
  json::array findings;
  for (const Text& text : texts) {
    const std::string lower = lowered(text.text);
    for (const ScanRule& rule : scan_rules()) {
      const auto match = find_rule(rule, text, lower, others, long_limit);
      if (!match) continue;
      findings.push_back(json::object{{"rule", rule.id},
                                      {"severity", rule.severity},
                                      {"sentence", rule.sentence},
                                      {"where", text.where},
                                      {"tool", text.tool.empty() ? json::value(nullptr) : json::value(text.tool)},
                                      {"excerpt", shown_excerpt(rule, text, *match)}});
    }
  }
  const std::size_t count = findings.size();
  return json::object{{"count", count}, {"findings", std::move(findings)}};
}

}  // namespace pins
