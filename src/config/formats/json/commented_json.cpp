#include "config/formats/json/commented_json.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "config/formats/json/document_arena.h"
#include "config/formats/json/json_reader.h"
#include "config/formats/json/json_writer.h"

namespace config {
namespace {

namespace json = boost::json;
constexpr std::size_t none = std::string_view::npos;

// The characters a scan for the end of a value stops at; a table read per character is several
// times quicker than asking for each character whether it is one of them.
struct StopSet {
  bool stops[256] = {};
  constexpr explicit StopSet(std::string_view characters) {
    for (char c : characters) stops[static_cast<unsigned char>(c)] = true;
  }
};
constexpr StopSet in_containers("\"/{}[]");

// The first position from `at` holding one of the set's characters, or none.
std::size_t next_stop(std::string_view text, std::size_t at, const StopSet& set) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = at; i < text.size(); ++i) {
    if (set.stops[bytes[i]]) return i;
  }
  return none;
}

// The position after the string that starts at `at` (its opening quote): the first quote with an
// even run of backslashes before it. Looking for quotes alone is quick on long strings.
std::size_t string_end(std::string_view text, std::size_t at) {
  for (std::size_t i = text.find('"', at + 1); i != none; i = text.find('"', i + 1)) {
    std::size_t backslashes = 0;
    while (i - backslashes > at + 1 && text[i - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return i + 1;
  }
  return text.size();
}

// The position after the value that starts at `at`.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '"') return string_end(text, at);
  if (text[at] != '{' && text[at] != '[') {
    auto end = text.find_first_of(",}] \t\r\n/", at);
    return end == none ? text.size() : end;
  }
  std::size_t depth = 0;
  for (std::size_t i = at; i < text.size();) {
    i = next_stop(text, i, in_containers);  // only these matter; jumping to them keeps big files quick
    if (i == none) break;
    char c = text[i];
    if (c == '"') {
      i = string_end(text, i);
      continue;
    }
    if (c == '/' && (text.substr(i, 2) == "//" || text.substr(i, 2) == "/*")) {
      std::size_t after = skip_space_and_comments(text, i);
      i = after > i ? after : i + 1;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return text.size();
}

struct MemberSpan {
  std::string key;
  std::size_t key_start = 0;
  std::size_t value_start = 0;
  std::size_t value_end = 0;
  std::size_t comma = none;  // the comma after the value, if any
};

struct ObjectSpan {
  std::size_t open = 0;
  std::size_t close = 0;
  std::vector<MemberSpan> members;
};

std::string decoded_key(std::string_view quoted) {
  if (quoted.find('\\') == none) return std::string(quoted.substr(1, quoted.size() - 2));
  auto parsed = parse_json(quoted);
  return parsed && parsed->is_string() ? std::string(parsed->get_string()) : std::string(quoted);
}

// Whether the value written in the text from `at` is the value given, read the way the reader
// reads it; `at` moves past it. Walks the text without building anything, so telling which
// members changed costs no copy of the document.
bool text_equals(std::string_view text, std::size_t& at, const json::value& value) {
  at = skip_space_and_comments(text, at);
  if (at >= text.size()) return false;
  const char c = text[at];
  if (c == '{' || c == '[') {
    const bool object = c == '{';
    if (object ? !value.is_object() : !value.is_array()) return false;
    std::size_t count = 0;
    for (at = skip_space_and_comments(text, at + 1); at < text.size(); at = skip_space_and_comments(text, at)) {
      if (text[at] == (object ? '}' : ']')) {
        ++at;
        return count == (object ? value.get_object().size() : value.get_array().size());
      }
      if (text[at] == ',') {
        ++at;
        continue;
      }
      const json::value* expected = nullptr;
      if (object) {
        std::size_t key_end = string_end(text, at);
        expected = value.get_object().if_contains(decoded_key(text.substr(at, key_end - at)));
        at = skip_space_and_comments(text, key_end) + 1;  // past the colon
      } else if (count < value.get_array().size()) {
        expected = &value.get_array()[count];
      }
      if (!expected || !text_equals(text, at, *expected)) return false;
      ++count;
    }
    return false;
  }
  std::size_t end = c == '"' ? string_end(text, at) : value_end(text, at);
  std::string_view token = text.substr(at, end - at);
  at = end;
  if (c == '"' && token.find('\\') == none) {
    return value.is_string() && value.get_string() == token.substr(1, token.size() - 2);
  }
  auto parsed = parse_json(token);
  return parsed && *parsed == value;
}

ObjectSpan scan_object(std::string_view text, std::size_t open) {
  ObjectSpan span{open, open, {}};
  std::size_t at = skip_space_and_comments(text, open + 1);
  while (at < text.size() && text[at] == '"') {
    MemberSpan member;
    member.key_start = at;
    std::size_t key_end = string_end(text, at);
    member.key = decoded_key(text.substr(at, key_end - at));
    at = skip_space_and_comments(text, key_end);  // the colon
    member.value_start = skip_space_and_comments(text, at + 1);
    member.value_end = value_end(text, member.value_start);
    at = skip_space_and_comments(text, member.value_end);
    if (at < text.size() && text[at] == ',') {
      member.comma = at;
      at = skip_space_and_comments(text, at + 1);
    }
    span.members.push_back(std::move(member));
  }
  span.close = at;
  return span;
}

std::size_t line_start(std::string_view text, std::size_t at) {
  auto newline = at == 0 ? none : text.rfind('\n', at - 1);
  return newline == none ? 0 : newline + 1;
}

bool alone_on_line(std::string_view text, std::size_t at) {
  std::size_t start = line_start(text, at);
  return text.substr(start, at - start).find_first_not_of(" \t") == none;
}

std::string indent_of_line(std::string_view text, std::size_t at) {
  std::size_t start = line_start(text, at);
  std::size_t end = std::min(text.find_first_not_of(" \t", start), at);
  return std::string(text.substr(start, end - start));
}

// Past the blanks and the block comments that close on the same line, from `at`.
std::size_t past_same_line_comments(std::string_view text, std::size_t at) {
  std::size_t p = std::min(text.find_first_not_of(" \t", at), text.size());
  while (text.substr(p, 2) == "/*") {
    const std::size_t close = text.find("*/", p + 2);
    if (close == none || text.substr(p, close - p).find('\n') != none) break;
    p = std::min(text.find_first_not_of(" \t", close + 2), text.size());
  }
  return p;
}

// The end of the line after `at` when only blanks and comments follow there; else `at`.
std::size_t end_of_own_line(std::string_view text, std::size_t at) {
  std::size_t p = past_same_line_comments(text, at);
  if (text.substr(p, 2) == "//") p = std::min(text.find('\n', p), text.size());
  if (p < text.size() && text[p] == '\r') ++p;
  if (p < text.size() && text[p] == '\n') return p + 1;
  return p == text.size() ? p : at;
}

// The end of the line after `at` when only blanks and comments follow there (new lines go in
// there, after the comments of the member before them); else `at`.
std::size_t before_line_end(std::string_view text, std::size_t at) {
  std::size_t p = past_same_line_comments(text, at);
  if (text.substr(p, 2) == "//") p = std::min(text.find('\n', p), text.size());
  if (p < text.size() && text[p] == '\r') return p;
  return p < text.size() && text[p] == '\n' ? p : at;
}

// The block comments between `from` and `to`, where only blanks and comments can stand, as the
// ranges they cover.
std::vector<std::pair<std::size_t, std::size_t>> block_comments(std::string_view text, std::size_t from, std::size_t to) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t at = from; at < to;) {
    at = text.find('/', at);
    if (at == none || at >= to) break;
    if (text.substr(at, 2) == "//") {
      at = std::min(text.find('\n', at), to);
    } else if (text.substr(at, 2) == "/*") {
      const std::size_t close = text.find("*/", at + 2);
      const std::size_t end = close == none ? to : close + 2;
      ranges.emplace_back(at, end);
      at = end;
    } else {
      ++at;
    }
  }
  return ranges;
}

// Where a member's own text starts: a member alone on its line owns the comment lines directly
// above it (a block comment whole, from its first line), back to where the member before it
// ended (`region_start`); a line that also holds something else, or a blank line, stops that.
std::size_t own_lines_start(std::string_view text, const MemberSpan& member, std::size_t region_start) {
  if (!alone_on_line(text, member.key_start)) return member.key_start;
  std::size_t start = line_start(text, member.key_start);
  const auto comments = block_comments(text, region_start, start);
  while (start > region_start) {
    std::size_t above = line_start(text, start - 1);
    for (const auto& [from, to] : comments) {
      if (from < above && above < to) above = line_start(text, from);
    }
    if (above < region_start) break;
    if (text.substr(above, start - above).find_first_not_of(" \t\r\n") == none) break;
    start = above;
  }
  return start;
}

// Where the member before members[i] ended: its comma, else its value.
std::size_t region_start_of(const ObjectSpan& span, std::size_t i) {
  if (i == 0) return span.open + 1;
  const MemberSpan& before = span.members[i - 1];
  return before.comma != none ? before.comma + 1 : before.value_end;
}

bool same_members(const json::object& left, const json::object& right);

// Whether two documents are equal. A correct edit keeps every object's members in the order of
// the document asked for, so they are compared side by side, which on a large file is many
// times quicker than looking each key up; objects in another order are compared by key.
bool same_document(const json::value& a, const json::value& b) {
  if (a.kind() != b.kind()) return a == b;  // numbers of different kinds may still be equal
  if (a.is_array()) {
    const auto& left = a.get_array();
    const auto& right = b.get_array();
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (!same_document(left[i], right[i])) return false;
    }
    return true;
  }
  if (!a.is_object()) return a == b;
  return same_members(a.get_object(), b.get_object());
}

bool same_members(const json::object& left, const json::object& right) {
  if (left.size() != right.size()) return false;
  auto other = right.begin();
  for (const auto& member : left) {
    if (member.key() != other->key()) return left == right;
    if (!same_document(member.value(), other->value())) return false;
    ++other;
  }
  return true;
}

std::size_t nesting(const json::value& value) {
  std::size_t deepest = 0;
  if (value.is_object()) {
    for (const auto& member : value.get_object()) deepest = std::max(deepest, nesting(member.value()));
    return deepest + 1;
  }
  if (value.is_array()) {
    for (const auto& item : value.get_array()) deepest = std::max(deepest, nesting(item));
    return deepest + 1;
  }
  return 0;
}

// How much of the member at a path a document holds that holds only the members at `held`: all
// of it (it is at or inside one of them), a part (one of them lies inside it), or nothing.
enum class Held { whole, part, nothing };

bool leads_along(const std::vector<std::string>& held_path, const KeyPath& path) {
  const std::size_t shared = std::min(held_path.size(), path.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (held_path[i] != "*" && held_path[i] != path[i]) return false;
  }
  return true;
}

Held held_at(const MemberPaths& held, const KeyPath& path) {
  Held found = Held::nothing;
  for (const auto& held_path : held) {
    if (!leads_along(held_path, path)) continue;
    if (held_path.size() <= path.size()) return Held::whole;
    found = Held::part;
  }
  return found;
}

// The held paths inside the member at `path`, from that member.
MemberPaths held_inside(const MemberPaths& held, const KeyPath& path) {
  MemberPaths inside;
  for (const auto& held_path : held) {
    if (held_path.size() > path.size() && leads_along(held_path, path)) {
      inside.emplace_back(held_path.begin() + static_cast<std::ptrdiff_t>(path.size()), held_path.end());
    }
  }
  return inside;
}

struct Edit {
  std::size_t from;
  std::size_t to;
  std::string text;
};

class Editor {
 public:
  Editor(std::string_view text, FileSyntax syntax, const MemberPlace* place, const MemberPaths* held)
      : text_(text), dialect_(syntax), place_(place), held_paths_(held) {
    eol_ = text.find("\r\n") != none ? "\r\n" : "\n";
    unit_ = detect_unit();
  }

  std::expected<void, std::string> edit_object(const ObjectSpan& span, const json::object& after, std::size_t level);

  // The smallest object that holds every edit: its key path and its new text. Everything
  // outside it is the text as it was, so reading that object back checks the whole edit.
  struct EditedScope {
    KeyPath path;
    std::string text;
  };
  std::optional<EditedScope> edited_scope() const;

  std::expected<std::size_t, std::string> write(const std::function<void(std::string_view)>& sink);

 private:
  // The file's indentation step: the first indentation it uses, else two spaces.
  std::string detect_unit() const;

  // The value in the house layout, its inner lines indented from `indent` by the file's step.
  std::string format(const json::value& value, const std::string& indent, std::size_t level);

  // The value on one line, as the text had the value it replaces or the object it joins.
  std::string format_on_one_line(const json::value& value, std::size_t level);

  std::string member_text(const std::string& key, const json::value& value, const std::string& indent,
                          std::size_t level);

  std::string member_on_one_line(const std::string& key, const json::value& value, std::size_t level);

  bool on_one_line(std::size_t from, std::size_t to) const { return text_.substr(from, to - from).find('\n') == none; }

  // Whether the line goes on after the value that ends at `at` (past its comma and comments).
  bool line_goes_on(std::size_t at) const;

  // A value written on one line is replaced on one line, unless it was an empty container ending
  // its line (`"inputs": []`), which opens up like the lines around it.
  bool keeps_one_line(std::size_t value_start, std::size_t value_end) const;

  // Members joining an object written on one line stay on that line.
  bool inside_one_line(const ObjectSpan& span) const { return keeps_one_line(span.open, span.close + 1); }

  // A member of the new document that the text doesn't have yet.
  struct Added {
    std::size_t position;  // in the new document's order
    std::string key;
    const json::value* value;
  };

  void append_members(const ObjectSpan& span, std::size_t last_kept, const std::vector<Added>& appended,
                      const std::string& member_indent, std::size_t level);

  // A member goes with its own lines (see own_lines_start).
  void remove_member(const MemberSpan& member, std::size_t region_start, bool after_kept);

  // Whether the object holds nothing but its members: between them only blanks and commas.
  bool holds_only_members(const ObjectSpan& span) const;

  struct Written {
    std::string text;
    std::string tail;
  };

  // The text a member added back was written with before, when `place_` describes it and its
  // value is the same.
  std::optional<Written> written_before(const Added& item) const;

  bool describes(const Added& item) const { return place_ && place_->key == item.key && place_->object == path_; }

  // Puts a member added back after the member it followed (or first, where it was first), when
  // that one is still there and not the last: the last one's place is the end, where new members go anyway.
  bool put_back(const ObjectSpan& span, const Added& item, const std::vector<bool>& kept, std::size_t last_kept,
                const std::string& member_indent, std::size_t level);

  std::expected<void, std::string> edit_members(const ObjectSpan& span, const json::object& after, std::size_t level);
  std::expected<void, std::string> edit_kept_members(const ObjectSpan& span, const json::object& after,
                                                     const std::unordered_map<std::string_view, std::size_t>& index,
                                                     std::vector<bool>& kept, std::vector<Added>& added, std::size_t level);
  std::vector<Added> put_in_removed_places(const ObjectSpan& span, const json::object& after,
                                           const std::vector<Added>& added, std::vector<bool>& kept, std::size_t level);
  std::size_t remove_dropped_members(const ObjectSpan& span, const std::vector<bool>& kept);

  struct Scope {
    std::size_t open;
    std::size_t close;
  };

  // Notes the edit, and narrows the objects that hold every edit to those that hold this one too.
  void add(Edit edit);

  // How much the new document holds of the member `key` of the object being edited.
  Held held_member(std::string_view key) const;

  // Whether the new document holds only a part of the object being edited: the members it
  // leaves out stay as they are.
  bool holds_part() const { return held_paths_ && held_at(*held_paths_, path_) == Held::part; }

  std::string_view text_;
  FileSyntax dialect_;
  const MemberPlace* place_;
  const MemberPaths* held_paths_;  // nothing: the new document is whole
  KeyPath path_;  // of the object being edited
  std::vector<Scope> scopes_;  // the objects being edited, from the document's own
  std::optional<std::vector<Scope>> held_;  // those that hold every edit so far
  KeyPath held_path_;
  std::string eol_;
  std::string unit_;
  std::vector<Edit> edits_;
  std::size_t depth_ = 0;
};

std::expected<void, std::string> Editor::edit_object(const ObjectSpan& span, const json::object& after, std::size_t level) {
  scopes_.push_back({span.open, span.close});
  auto edited = edit_members(span, after, level);
  scopes_.pop_back();
  return edited;
}

Held Editor::held_member(std::string_view key) const {
  KeyPath path = path_;
  path.emplace_back(key);
  return held_at(*held_paths_, path);
}

std::optional<Editor::EditedScope> Editor::edited_scope() const {
  if (!held_) return std::nullopt;
  const Scope& scope = held_->back();
  EditedScope edited{held_path_, {}};
  std::size_t copied = scope.open;
  for (const auto& edit : edits_) {
    edited.text += text_.substr(copied, edit.from - copied);
    edited.text += edit.text;
    copied = edit.to;
  }
  edited.text += text_.substr(copied, scope.close + 1 - copied);
  return edited;
}

std::expected<std::size_t, std::string> Editor::write(const std::function<void(std::string_view)>& sink) {
  std::ranges::sort(edits_, {}, &Edit::from);
  for (std::size_t i = 1; i < edits_.size(); ++i) {
    if (edits_[i].from < edits_[i - 1].to) return std::unexpected(std::string("the changes overlap"));
  }
  std::size_t copied = 0;
  for (const auto& edit : edits_) {
    sink(text_.substr(copied, edit.from - copied));
    sink(edit.text);
    copied = edit.to;
  }
  sink(text_.substr(copied));
  return depth_;
}

std::string Editor::detect_unit() const {
  for (std::size_t at = text_.find('\n'); at != none && at + 1 < text_.size(); at = text_.find('\n', at + 1)) {
    std::size_t end = std::min(text_.find_first_not_of(" \t", at + 1), text_.size());
    if (end > at + 1 && end < text_.size() && text_[end] != '\r' && text_[end] != '\n') {
      return std::string(text_.substr(at + 1, end - at - 1));
    }
  }
  return "  ";
}

std::string Editor::format(const json::value& value, const std::string& indent, std::size_t level) {
  depth_ = std::max(depth_, level + nesting(value));
  std::string pretty = to_pretty_json(value);
  std::string out;
  out.reserve(pretty.size() + pretty.size() / 8);
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    if (pretty[i] != '\n') {
      out.push_back(pretty[i]);
      continue;
    }
    std::size_t spaces = 0;
    while (i + 1 + spaces < pretty.size() && pretty[i + 1 + spaces] == ' ') ++spaces;
    out += eol_ + indent;
    for (std::size_t step = 0; step < spaces / 2; ++step) out += unit_;
    i += spaces;
  }
  return out;
}

std::string Editor::format_on_one_line(const json::value& value, std::size_t level) {
  depth_ = std::max(depth_, level + nesting(value));
  return to_one_line_json(value);
}

std::string Editor::member_text(const std::string& key, const json::value& value, const std::string& indent,
                        std::size_t level) {
  return to_pretty_json(json::value(json::string_view(key))) + ": " + format(value, indent, level);
}

std::string Editor::member_on_one_line(const std::string& key, const json::value& value, std::size_t level) {
  return to_pretty_json(json::value(json::string_view(key))) + ": " + format_on_one_line(value, level);
}

bool Editor::line_goes_on(std::size_t at) const {
  at = std::min(text_.find_first_not_of(" \t", at), text_.size());
  if (at < text_.size() && text_[at] == ',') at = std::min(text_.find_first_not_of(" \t", at + 1), text_.size());
  at = past_same_line_comments(text_, at);
  return at < text_.size() && text_[at] != '\r' && text_[at] != '\n' && text_.substr(at, 2) != "//";
}

bool Editor::keeps_one_line(std::size_t value_start, std::size_t value_end) const {
  if (!on_one_line(value_start, value_end)) return false;
  const std::string_view value = text_.substr(value_start, value_end - value_start);
  const bool empty_container = value.size() >= 2 && (value[0] == '[' || value[0] == '{') &&
                               value.substr(1, value.size() - 2).find_first_not_of(" \t") == none;
  return !empty_container || line_goes_on(value_end);
}

void Editor::remove_member(const MemberSpan& member, std::size_t region_start, bool after_kept) {
  std::size_t start = own_lines_start(text_, member, region_start);
  std::size_t end = member.comma != none ? member.comma + 1 : member.value_end;
  if (alone_on_line(text_, member.key_start)) {
    end = end_of_own_line(text_, end);
  } else {
    end = std::min(text_.find_first_not_of(" \t", end), text_.size());
    // The last member on a line that goes on: the blanks before it go too (`"a": 1, "b": 2}`
    // becomes `"a": 1}`), unless a member removed before it took them.
    const bool blanks_before = text_.substr(region_start, start - region_start).find_first_not_of(" \t") == none;
    if (member.comma == none && after_kept && blanks_before) start = region_start;
  }
  add({start, end, ""});
}

bool Editor::holds_only_members(const ObjectSpan& span) const {
  std::size_t from = span.open + 1;
  auto blank = [&](std::size_t to) { return text_.substr(from, to - from).find_first_not_of(" \t\r\n,") == none; };
  for (const auto& member : span.members) {
    if (!blank(member.key_start)) return false;
    from = member.comma != none ? member.comma + 1 : member.value_end;
  }
  return blank(span.close);
}

std::optional<Editor::Written> Editor::written_before(const Added& item) const {
  if (!describes(item)) return std::nullopt;
  auto parsed = parse_json("{" + place_->text + "}", {}, FileSyntax::comments);
  if (!parsed || !parsed->is_object() || parsed->get_object().size() != 1) return std::nullopt;
  const json::value* value = parsed->get_object().if_contains(item.key);
  if (!value || *value != *item.value) return std::nullopt;
  return Written{place_->text, place_->tail};
}

bool Editor::put_back(const ObjectSpan& span, const Added& item, const std::vector<bool>& kept, std::size_t last_kept,
              const std::string& member_indent, std::size_t level) {
  if (!describes(item)) return false;
  const auto& members = span.members;
  const bool one_line = inside_one_line(span);
  std::size_t at = none;
  if (!place_->after) {
    if (!members.empty() && kept[0] && (one_line || alone_on_line(text_, members[0].key_start))) {
      at = one_line ? span.open + 1 : before_line_end(text_, span.open + 1);
    }
  } else {
    for (std::size_t j = 0; j < members.size(); ++j) {
      if (members[j].key == *place_->after && kept[j] && j != last_kept && members[j].comma != none) {
        at = one_line ? members[j].comma + 1 : before_line_end(text_, members[j].comma + 1);
      }
    }
  }
  if (at == none) return false;
  const auto written = written_before(item);
  if (one_line) {
    const std::string text = written ? written->text : member_on_one_line(item.key, *item.value, level + 1);
    add({at, at, place_->after ? " " + text + "," : text + ", "});
    return true;
  }
  const std::string text =
      written ? written->text : member_indent + member_text(item.key, *item.value, member_indent, level + 1);
  add({at, at, eol_ + text + "," + (written ? written->tail : "")});
  return true;
}

void Editor::add(Edit edit) {
  if (!held_) {
    held_ = scopes_;
    held_path_ = path_;
  } else {
    std::size_t same = 0;
    while (same < held_->size() && same < scopes_.size() && (*held_)[same].open == scopes_[same].open) ++same;
    held_->resize(same);
    held_path_.resize(same - 1);
  }
  edits_.push_back(std::move(edit));
}

// Each member's index by name; a name written twice can't be edited when the new object keeps it.
std::expected<std::unordered_map<std::string_view, std::size_t>, std::string> member_index(
    const std::vector<MemberSpan>& members, const json::object& after) {
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!index.emplace(members[i].key, i).second && after.contains(members[i].key)) {
      return std::unexpected("it names \"" + members[i].key + "\" twice; keep one of them and try again");
    }
  }
  return index;
}

std::expected<void, std::string> Editor::edit_members(const ObjectSpan& span, const json::object& after,
                                                      std::size_t level) {
  const auto& members = span.members;
  auto index = member_index(members, after);
  if (!index) return std::unexpected(index.error());
  const std::string member_indent = !members.empty() && alone_on_line(text_, members.front().key_start)
                                        ? indent_of_line(text_, members.front().key_start)
                                        : indent_of_line(text_, span.open) + unit_;
  std::vector<bool> kept(members.size(), false);
  std::vector<Added> added;
  if (auto edited = edit_kept_members(span, after, *index, kept, added, level); !edited) return edited;
  const bool part = holds_part();
  if (part) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!kept[i] && held_member(members[i].key) != Held::whole) kept[i] = true;
    }
  }
  std::vector<Added> appended = part ? added : put_in_removed_places(span, after, added, kept, level);
  if (!part && after.empty() && !members.empty() && holds_only_members(span)) {
    add({span.open, span.close + 1, "{}"});
    return {};
  }
  const std::size_t last_kept = remove_dropped_members(span, kept);
  std::erase_if(appended, [&](const Added& item) { return put_back(span, item, kept, last_kept, member_indent, level); });
  append_members(span, last_kept, appended, member_indent, level);
  return {};
}

// The members the new object keeps are edited where they stand; the new ones are collected with
// their position.
std::expected<void, std::string> Editor::edit_kept_members(const ObjectSpan& span, const json::object& after,
                                                           const std::unordered_map<std::string_view, std::size_t>& index,
                                                           std::vector<bool>& kept, std::vector<Added>& added,
                                                           std::size_t level) {
  std::size_t position = 0;
  for (const auto& [key, value] : after) {
    auto found = index.find(std::string_view(key));
    if (found == index.end()) {
      added.push_back({position++, std::string(key), &value});
      continue;
    }
    ++position;
    const MemberSpan& member = span.members[found->second];
    kept[found->second] = true;
    const bool part_of_it = held_paths_ && held_member(key) == Held::part;
    std::size_t at = member.value_start;
    if (!(part_of_it && value.is_object()) && text_equals(text_, at, value)) continue;
    if (value.is_object() && text_[member.value_start] == '{') {
      path_.emplace_back(key);
      auto inner = edit_object(scan_object(text_, member.value_start), value.get_object(), level + 1);
      path_.pop_back();
      if (!inner) return inner;
      continue;
    }
    add({member.value_start, member.value_end,
         keeps_one_line(member.value_start, member.value_end)
             ? format_on_one_line(value, level + 1)
             : format(value, indent_of_line(text_, member.key_start), level + 1)});
  }
  return {};
}

// A member added where a removed one stood took its name: it keeps that place. Answers the
// members still to be added.
std::vector<Editor::Added> Editor::put_in_removed_places(const ObjectSpan& span, const json::object& after,
                                                         const std::vector<Added>& added, std::vector<bool>& kept,
                                                         std::size_t level) {
  const auto& members = span.members;
  std::vector<Added> appended;
  for (const auto& item : added) {
    const bool in_removed_place =
        item.position < members.size() && !kept[item.position] && !after.contains(members[item.position].key);
    if (!in_removed_place) {
      appended.push_back(item);
      continue;
    }
    kept[item.position] = true;
    const MemberSpan& member = members[item.position];
    add({member.key_start, member.value_end,
         on_one_line(member.key_start, member.value_end)
             ? member_on_one_line(item.key, *item.value, level + 1)
             : member_text(item.key, *item.value, indent_of_line(text_, member.key_start), level + 1)});
  }
  return appended;
}

// Takes out the members the new object no longer has; answers the last one kept (none: none is).
std::size_t Editor::remove_dropped_members(const ObjectSpan& span, const std::vector<bool>& kept) {
  std::size_t last_kept = none;
  for (std::size_t i = 0; i < span.members.size(); ++i) {
    if (!kept[i]) {
      remove_member(span.members[i], region_start_of(span, i), i > 0 && kept[i - 1]);
    } else {
      last_kept = i;
    }
  }
  return last_kept;
}

// Puts the new members after the last one kept (or into the empty object) and sets the commas
// of the last member kept as the new end of the list needs them.
void Editor::append_members(const ObjectSpan& span, std::size_t last_kept, const std::vector<Added>& appended,
                            const std::string& member_indent, std::size_t level) {
  const auto& members = span.members;
  const bool trailing_commas = dialect_ == FileSyntax::comments_and_trailing_commas && !members.empty() &&
                               members.back().comma != none;
  if (last_kept != none) {
    const MemberSpan& last = members[last_kept];
    if (!appended.empty() && last.comma == none) add({last.value_end, last.value_end, ","});
    if (appended.empty() && last_kept + 1 < members.size() && last.comma != none && !trailing_commas) {
      add({last.comma, last.comma + 1, ""});
    }
  }
  if (appended.empty()) return;
  if (inside_one_line(span)) {
    std::string inserted;
    for (std::size_t i = 0; i < appended.size(); ++i) {
      inserted += (last_kept == none && i == 0 ? "" : " ") + member_on_one_line(appended[i].key, *appended[i].value, level + 1);
      if (i + 1 < appended.size() || trailing_commas) inserted += ",";
    }
    const std::size_t at = last_kept == none ? span.open + 1
                           : members[last_kept].comma != none ? members[last_kept].comma + 1
                                                              : members[last_kept].value_end;
    add({at, at, inserted});
    return;
  }
  std::string inserted;
  for (std::size_t i = 0; i < appended.size(); ++i) {
    const auto written = written_before(appended[i]);
    inserted += eol_ + (written ? written->text
                                : member_indent + member_text(appended[i].key, *appended[i].value, member_indent, level + 1));
    if (i + 1 < appended.size() || trailing_commas) inserted += ",";
    if (written) inserted += written->tail;
  }
  if (last_kept != none) {
    const MemberSpan& last = members[last_kept];
    std::size_t at = before_line_end(text_, last.comma != none ? last.comma + 1 : last.value_end);
    add({at, at, inserted});
  } else if (text_.substr(span.open + 1, span.close - span.open - 1).find_first_not_of(" \t\r\n") == none) {
    add({span.open + 1, span.close, inserted + eol_ + indent_of_line(text_, span.open)});
  } else {
    add({span.open + 1, span.open + 1, inserted});
  }
}

}  // namespace

std::optional<MemberPlace> find_member_place(std::string_view text, const KeyPath& object, std::string_view key) {
  std::size_t open = skip_space_and_comments(text, 0);
  if (open >= text.size() || text[open] != '{') return std::nullopt;
  ObjectSpan span = scan_object(text, open);
  for (const auto& step : object) {
    auto member = std::ranges::find(span.members, step, &MemberSpan::key);
    if (member == span.members.end() || text[member->value_start] != '{') return std::nullopt;
    span = scan_object(text, member->value_start);
  }
  auto member = std::ranges::find(span.members, key, &MemberSpan::key);
  if (member == span.members.end()) return std::nullopt;
  const std::size_t i = static_cast<std::size_t>(member - span.members.begin());
  const std::size_t start = own_lines_start(text, *member, region_start_of(span, i));
  const std::size_t tail_start = member->comma != none ? member->comma + 1 : member->value_end;
  MemberPlace place{object, std::string(key), std::string(text.substr(start, member->value_end - start)),
                    std::string(text.substr(tail_start, before_line_end(text, tail_start) - tail_start)), std::nullopt};
  if (i > 0) place.after = span.members[i - 1].key;
  return place;
}

std::expected<std::size_t, std::string> write_source_text(std::string_view text, FileSyntax syntax,
                                                             const json::object& after,
                                                             const std::function<void(std::string_view)>& sink,
                                                             const MemberPlace* place, const MemberPaths* held) {
  Editor editor(text, syntax, place, held);
  std::size_t open = skip_space_and_comments(text, 0);
  if (open >= text.size() || text[open] != '{') return std::unexpected(std::string("the file holds no object"));
  if (auto edited = editor.edit_object(scan_object(text, open), after, 0); !edited) {
    return std::unexpected(edited.error());
  }
  auto depth = editor.write(sink);
  if (!depth || *depth > max_json_depth) return depth;  // too deep to read back: the caller says so
  // What is written must read back as exactly what was asked for: the object that holds every
  // edit is read back (everything around it is the text as it was, and read as it was asked for).
  auto scope = editor.edited_scope();
  if (!scope) return depth;
  // A document that holds a part of that object is compared with the same part read back.
  const bool part = held && held_at(*held, scope->path) == Held::part;
  auto check = part ? parse_json_members(scope->text, held_inside(*held, scope->path), make_document_arena(), syntax)
                    : parse_json(scope->text, make_document_arena(), syntax);
  const json::value* wanted = scope->path.empty() ? nullptr : find_at_path(after, scope->path);
  const bool same = check && (scope->path.empty() ? check->is_object() && same_members(check->get_object(), after)
                                                  : wanted && same_document(*check, *wanted));
  if (!same) return std::unexpected(std::string("the edited file would not read back as the change asked for"));
  return depth;
}

}  // namespace config
