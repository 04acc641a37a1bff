#include "probe/auth_challenge.h"

#include <cctype>

#include "platform/text.h"

namespace probe {
namespace {

bool is_token_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Reads the header's items in order: a challenge's scheme, or a name=value parameter of the
// challenge before it (the value a token or a quoted string).
class Items {
 public:
  explicit Items(std::string_view text) : text_(text) {}

  struct Item {
    std::string name;
    std::optional<std::string> value;  // nothing: a scheme (or a token68, which counts as one)
  };

  std::optional<Item> next() {
    skip_separators();
    if (at_ >= text_.size()) return std::nullopt;
    std::size_t start = at_;
    while (at_ < text_.size() && is_token_character(text_[at_])) ++at_;
    Item item{std::string(text_.substr(start, at_ - start)), std::nullopt};
    if (item.name.empty()) {
      ++at_;  // not a token: skipped
      return Item{};
    }
    std::size_t after_name = at_;
    skip_spaces();
    if (at_ < text_.size() && text_[at_] == '=' && (at_ + 1 >= text_.size() || text_[at_ + 1] != '=')) {
      ++at_;
      skip_spaces();
      item.value = at_ < text_.size() && text_[at_] == '"' ? quoted() : token();
      return item;
    }
    // A scheme, perhaps followed by a token68 ("Basic dXNlcg==") that is not a parameter.
    at_ = after_name;
    return item;
  }

 private:
  void skip_spaces() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  void skip_separators() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == ',')) ++at_;
  }
  std::string token() {
    std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != ' ' && text_[at_] != '\t') ++at_;
    return std::string(text_.substr(start, at_ - start));
  }
  std::string quoted() {
    std::string value;
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
      value.push_back(text_[at_++]);
    }
    ++at_;
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<BearerChallenge> parse_bearer_challenge(std::string_view header) {
  Items items(header);
  std::optional<BearerChallenge> bearer;
  bool in_bearer = false;
  while (auto item = items.next()) {
    if (item->name.empty()) continue;
    if (!item->value) {
      if (bearer && in_bearer) return bearer;  // the next challenge begins
      in_bearer = platform::equals_ignoring_ascii_case(item->name, "Bearer");
      if (in_bearer) bearer.emplace();
      continue;
    }
    if (!in_bearer) continue;
    if (platform::equals_ignoring_ascii_case(item->name, "resource_metadata")) bearer->resource_metadata = item->value;
    if (platform::equals_ignoring_ascii_case(item->name, "scope")) bearer->scope = item->value;
    if (platform::equals_ignoring_ascii_case(item->name, "error")) bearer->error = item->value;
  }
  return bearer;
}

}  // namespace probe
