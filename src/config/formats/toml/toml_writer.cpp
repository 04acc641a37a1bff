#include "config/formats/toml/toml_writer.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "config/formats/json/json_writer.h"
#include "config/formats/toml/toml_layout.h"
#include "config/formats/toml/toml_reader.h"

namespace config {
namespace {

namespace json = boost::json;
using Path = std::vector<std::string>;
using Kind = TomlStatement::Kind;

std::string quoted(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string key_path_text(const Path& path, std::size_t from = 0) {
  std::string text;
  for (std::size_t i = from; i < path.size(); ++i) {
    if (i > from) text += '.';
    text += toml_key(path[i]);
  }
  return text;
}

struct Edit {
  std::size_t start;
  std::size_t end;
  std::string replacement;
};

class TomlEditor {
 public:
  explicit TomlEditor(std::string_view text) : text_(text), layout_(scan_toml_layout(text)) {}

  std::expected<void, std::string> edit_document(const json::object& before, const json::object& after);

  std::expected<void, std::string> write(const std::function<void(std::string_view)>& sink);

 private:
  // The members of the table at prefix in the order the text first mentions them.
  std::vector<std::string> members_in_text_order(const Path& prefix) const;

  // A rename: the one member that went and the one that came, wherever the parser put them;
  // several at once pair up by their place in the text.
  std::vector<std::string> renames(const Path& prefix, const json::object& before, const json::object& after) const;

  std::expected<void, std::string> edit_table(const Path& prefix, const json::object& before, const json::object& after);

  // Where a header's table ends: at the comment lines above the next header; for the last table,
  // after its body and the comment lines that continue it, or at the text's end when only blank
  // lines follow (a comment block after a blank line is nobody's, and stays).
  std::size_t region_end(std::size_t header) const;

  // Whether the table under this header is the text's last and something nobody owns follows it.
  bool stands_before_loose_comments(std::size_t header) const;

  // Where a key of the header's table goes: after the last key/value directly below it.
  std::size_t body_end(std::size_t header) const;

  std::optional<std::size_t> header_of(const Path& path) const;

  // The start of the blank lines that end just at `at` (at itself when there are none).
  std::size_t after_last_content(std::size_t at) const;

  std::string line_break_before(std::size_t at) const;

  // Removes every statement that defines something inside path, with the comment lines above it.
  std::expected<void, std::string> remove_member(const Path& path);

  std::expected<std::string, std::string> table_text(const Path& path, const json::value& value) const;

  // Adds the table after the last table that shares its parent, or at the end of the text.
  std::expected<void, std::string> append_member(const Path& path, const json::value& value);

  // Where a header's brackets end: "[a.b]" or "[[a.b]]", quoted keys and blanks inside.
  std::size_t header_brackets_end(const TomlStatement& header) const;

  // Whether every statement inside path is one of its own tables (headers and their keys), so a
  // rename only has to rename the headers.
  bool only_own_tables(const Path& path) const;

  // Whether the change between two tables touches only plain keys, no table inside them.
  static bool changes_only_keys(const json::value& before, const json::value& after);

  // A renamed table keeps its place, its comments and its keys' layout when its tables have
  // headers of their own and only plain keys change: the headers are renamed where they stand,
  // then the keys edited. Else it is written anew in its place (or at the end, without a header).
  std::expected<void, std::string> replace_member(const Path& old_path, const Path& path, const json::value& before,
                                                  const json::value& value);

  std::expected<void, std::string> rewrite_in_place(std::size_t header, const Path& old_path, const Path& path,
                                                    const json::value& value);

  // A changed table with a header of its own is edited key by key, keeping its comments.
  std::expected<void, std::string> edit_member(const Path& path, const json::value& before, const json::value& after);

  std::optional<std::size_t> single_key_value(const Path& path) const;

  std::expected<void, std::string> replace_value(std::size_t index, const json::value& value);

  std::expected<void, std::string> edit_keys(std::size_t header, const Path& path, const json::object& before,
                                             const json::object& after);

  std::string_view text_;
  TomlLayout layout_;
  std::vector<Edit> edits_;
};

std::expected<void, std::string> TomlEditor::edit_document(const json::object& before, const json::object& after) {
  static const json::object none;
  std::vector<std::string_view> keys;
  for (const auto& member : after) keys.push_back(member.key());
  for (const auto& member : before) {
    if (!after.contains(member.key())) keys.push_back(member.key());
  }
  for (std::string_view key : keys) {
    const json::value* old_value = before.if_contains(key);
    const json::value* new_value = after.if_contains(key);
    if (old_value && new_value && *old_value == *new_value) continue;
    if (!old_value && new_value->is_object() && new_value->get_object().empty()) continue;
    if ((old_value && !old_value->is_object()) || (new_value && !new_value->is_object())) {
      return std::unexpected("the setting \"" + std::string(key) + "\" can't be changed here");
    }
    const Path path{std::string(key)};
    auto edited = edit_table(path, old_value ? old_value->get_object() : none, new_value ? new_value->get_object() : none);
    if (!edited) return edited;
  }
  return {};
}

std::expected<void, std::string> TomlEditor::write(const std::function<void(std::string_view)>& sink) {
  std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  std::size_t at = 0;
  for (const Edit& edit : edits_) {
    if (edit.start < at) return std::unexpected(std::string("two changes would overlap"));
    sink(text_.substr(at, edit.start - at));
    sink(edit.replacement);
    at = edit.end;
  }
  sink(text_.substr(at));
  return {};
}

std::vector<std::string> TomlEditor::members_in_text_order(const Path& prefix) const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const auto& statement : layout_.statements) {
    if (statement.path.size() > prefix.size() && path_starts_with(statement.path, prefix) &&
        seen.insert(statement.path[prefix.size()]).second) {
      names.push_back(statement.path[prefix.size()]);
    }
  }
  return names;
}

std::vector<std::string> TomlEditor::renames(const Path& prefix, const json::object& before, const json::object& after) const {
  std::vector<std::string> renamed_from(after.size());
  std::vector<std::size_t> came;
  std::vector<std::string> went;
  std::size_t index = 0;
  for (const auto& member : after) {
    if (!before.contains(member.key())) came.push_back(index);
    ++index;
  }
  for (const auto& member : before) {
    if (!after.contains(member.key())) went.emplace_back(member.key());
  }
  if (came.size() == 1 && went.size() == 1) {
    renamed_from[came.front()] = went.front();
    return renamed_from;
  }
  const std::vector<std::string> order = members_in_text_order(prefix);
  index = 0;
  for (const auto& member : after) {
    if (!before.contains(member.key()) && index < order.size() && !after.contains(order[index])) {
      renamed_from[index] = order[index];
    }
    ++index;
  }
  return renamed_from;
}

std::expected<void, std::string> TomlEditor::edit_table(const Path& prefix, const json::object& before, const json::object& after) {
  const std::vector<std::string> renamed_from = renames(prefix, before, after);
  std::size_t index = 0;
  index = 0;
  for (const auto& member : after) {
    Path path = prefix;
    path.emplace_back(member.key());
    std::expected<void, std::string> done;
    if (const json::value* old_value = before.if_contains(member.key())) {
      if (*old_value != member.value()) done = edit_member(path, *old_value, member.value());
    } else if (!renamed_from[index].empty()) {
      Path old_path = prefix;
      old_path.push_back(renamed_from[index]);
      done = replace_member(old_path, path, before.at(renamed_from[index]), member.value());
    } else {
      done = append_member(path, member.value());
    }
    if (!done) return done;
    ++index;
  }
  for (const auto& member : before) {
    if (after.contains(member.key()) || std::ranges::find(renamed_from, member.key()) != renamed_from.end()) continue;
    Path path = prefix;
    path.emplace_back(member.key());
    if (auto removed = remove_member(path); !removed) return removed;
  }
  return {};
}

std::size_t TomlEditor::region_end(std::size_t header) const {
  for (std::size_t i = header + 1; i < layout_.statements.size(); ++i) {
    if (layout_.statements[i].kind != Kind::key_value) return layout_.statements[i].comments_start;
  }
  std::size_t end = body_end(header);
  while (end < text_.size()) {
    const std::size_t first = text_.find_first_not_of(" \t", end);
    if (first == std::string_view::npos || text_[first] != '#') break;
    const std::size_t line_end = text_.find('\n', first);
    end = line_end == std::string_view::npos ? text_.size() : line_end + 1;
  }
  return text_.substr(end).find_first_not_of(" \t\r\n") == std::string_view::npos ? text_.size() : end;
}

bool TomlEditor::stands_before_loose_comments(std::size_t header) const {
  const std::size_t end = region_end(header);
  return end != text_.size() && std::none_of(layout_.statements.begin() + static_cast<std::ptrdiff_t>(header) + 1,
                                             layout_.statements.end(),
                                             [](const TomlStatement& statement) { return statement.kind != Kind::key_value; });
}

std::size_t TomlEditor::body_end(std::size_t header) const {
  std::size_t end = layout_.statements[header].end;
  for (std::size_t i = header + 1; i < layout_.statements.size() && layout_.statements[i].kind == Kind::key_value; ++i) {
    end = layout_.statements[i].end;
  }
  return end;
}

std::optional<std::size_t> TomlEditor::header_of(const Path& path) const {
  for (std::size_t i = 0; i < layout_.statements.size(); ++i) {
    const auto& statement = layout_.statements[i];
    if (statement.kind == Kind::table_header && statement.path == path) return i;
  }
  return std::nullopt;
}

std::size_t TomlEditor::after_last_content(std::size_t at) const {
  std::size_t start = at;
  while (start > 0 && text_[start - 1] == '\n') {
    const std::size_t line_end = start - 1;
    std::size_t line_start = line_end == 0 ? 0 : text_.rfind('\n', line_end - 1);
    line_start = line_end == 0 || line_start == std::string_view::npos ? 0 : line_start + 1;
    if (text_.substr(line_start, line_end - line_start).find_first_not_of(" \t\r") != std::string_view::npos) break;
    start = line_start;
  }
  return start;
}

std::string TomlEditor::line_break_before(std::size_t at) const {
  return at > 0 && text_[at - 1] != '\n' ? layout_.line_end : std::string();
}

std::expected<void, std::string> TomlEditor::remove_member(const Path& path) {
  for (std::size_t i = 0; i < layout_.statements.size(); ++i) {
    const auto& statement = layout_.statements[i];
    if (statement.kind == Kind::key_value && path_starts_with(path, statement.path) && statement.path.size() < path.size()) {
      return std::unexpected("\"" + key_path_text(statement.path) + "\" is written as one inline table");
    }
    if (!path_starts_with(statement.path, path)) continue;
    if (statement.kind != Kind::key_value) {
      std::size_t end = region_end(i);
      // The last table of the text takes the blank lines above it along.
      const bool last = end == text_.size() || stands_before_loose_comments(i);
      edits_.push_back({last ? after_last_content(statement.comments_start) : statement.comments_start, end, ""});
    } else if (!path_starts_with(Path(statement.path.begin(), statement.path.begin() + statement.table_depth), path)) {
      edits_.push_back({statement.comments_start, statement.end, ""});
    }
  }
  return {};
}

std::expected<std::string, std::string> TomlEditor::table_text(const Path& path, const json::value& value) const {
  if (!value.is_object()) return std::unexpected("\"" + key_path_text(path) + "\" must be a table");
  std::string text = "[" + key_path_text(path) + "]" + layout_.line_end;
  for (const auto& member : value.get_object()) {
    auto inline_value = toml_inline_value(member.value());
    if (!inline_value) return std::unexpected(inline_value.error());
    text += toml_key(member.key()) + " = " + *inline_value + layout_.line_end;
  }
  return text;
}

std::expected<void, std::string> TomlEditor::append_member(const Path& path, const json::value& value) {
  auto text = table_text(path, value);
  if (!text) return std::unexpected(text.error());
  const Path parent(path.begin(), path.end() - 1);
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < layout_.statements.size(); ++i) {
    const auto& statement = layout_.statements[i];
    if (statement.kind != Kind::key_value && path_starts_with(statement.path, parent)) last = i;
  }
  std::size_t at = last ? region_end(*last) : text_.size();
  if (last && stands_before_loose_comments(*last)) {
    edits_.push_back({at, at, layout_.line_end + *text});
  } else if (at == text_.size()) {
    std::string lead = line_break_before(at);
    if (!text_.empty()) lead += layout_.line_end;
    edits_.push_back({at, at, lead + *text});
  } else {
    edits_.push_back({at, at, *text + layout_.line_end});
  }
  return {};
}

std::size_t TomlEditor::header_brackets_end(const TomlStatement& header) const {
  std::size_t at = text_.find('[', header.start);
  bool quoted = false;
  char quote = 0;
  for (; at < header.end; ++at) {
    const char c = text_[at];
    if (quoted) {
      if (c == '\\' && quote == '"') ++at;
      else if (c == quote) quoted = false;
    } else if (c == '"' || c == '\'') {
      quoted = true;
      quote = c;
    } else if (c == ']') {
      return at + 1 < header.end && text_[at + 1] == ']' && header.kind == Kind::array_header ? at + 2 : at + 1;
    }
  }
  return header.end;
}

bool TomlEditor::only_own_tables(const Path& path) const {
  return std::ranges::all_of(layout_.statements, [&](const TomlStatement& statement) {
    return !path_starts_with(statement.path, path) || statement.kind != Kind::key_value ||
           statement.table_depth >= path.size();
  });
}

bool TomlEditor::changes_only_keys(const json::value& before, const json::value& after) {
  auto touches_table = [](const json::object& one, const json::object& other) {
    return std::ranges::any_of(one, [&](const auto& member) {
      const json::value* counterpart = other.if_contains(member.key());
      return member.value().is_object() && (!counterpart || *counterpart != member.value());
    });
  };
  return !touches_table(before.get_object(), after.get_object()) && !touches_table(after.get_object(), before.get_object());
}

std::expected<void, std::string> TomlEditor::replace_member(const Path& old_path, const Path& path, const json::value& before,
                                                const json::value& value) {
  auto header = header_of(old_path);
  if (!header) {
    if (auto removed = remove_member(old_path); !removed) return removed;
    return append_member(path, value);
  }
  if (!only_own_tables(old_path) || !before.is_object() || !value.is_object() || !changes_only_keys(before, value)) {
    return rewrite_in_place(*header, old_path, path, value);
  }
  for (const auto& statement : layout_.statements) {
    if (statement.kind == Kind::key_value || !path_starts_with(statement.path, old_path)) continue;
    Path renamed = path;
    renamed.insert(renamed.end(), statement.path.begin() + static_cast<std::ptrdiff_t>(old_path.size()), statement.path.end());
    const std::string brackets = statement.kind == Kind::array_header ? "[[" : "[";
    const std::string closing = statement.kind == Kind::array_header ? "]]" : "]";
    edits_.push_back({text_.find('[', statement.start), header_brackets_end(statement), brackets + key_path_text(renamed) + closing});
  }
  if (before == value) return {};
  return edit_keys(*header, old_path, before.get_object(), value.get_object());
}

std::expected<void, std::string> TomlEditor::rewrite_in_place(std::size_t header, const Path& old_path, const Path& path,
                                                  const json::value& value) {
  auto text = table_text(path, value);
  if (!text) return std::unexpected(text.error());
  for (std::size_t i = 0; i < layout_.statements.size(); ++i) {
    const auto& statement = layout_.statements[i];
    if (i == header || !path_starts_with(statement.path, old_path)) continue;
    if (statement.kind != Kind::key_value) {
      edits_.push_back({statement.comments_start, region_end(i), ""});
    } else if (statement.table_depth < old_path.size()) {
      edits_.push_back({statement.comments_start, statement.end, ""});
    }
  }
  edits_.push_back({layout_.statements[header].start, body_end(header), *text});
  return {};
}

std::expected<void, std::string> TomlEditor::edit_member(const Path& path, const json::value& before, const json::value& after) {
  auto header = header_of(path);
  if (header && before.is_object() && after.is_object()) return edit_keys(*header, path, before.get_object(), after.get_object());
  if (auto single = single_key_value(path)) return replace_value(*single, after);
  if (auto removed = remove_member(path); !removed) return removed;
  return append_member(path, after);
}

std::optional<std::size_t> TomlEditor::single_key_value(const Path& path) const {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < layout_.statements.size(); ++i) {
    const auto& statement = layout_.statements[i];
    if (!path_starts_with(statement.path, path)) continue;
    if (found || statement.kind != Kind::key_value || statement.path != path) return std::nullopt;
    found = i;
  }
  return found;
}

std::expected<void, std::string> TomlEditor::replace_value(std::size_t index, const json::value& value) {
  auto text = toml_inline_value(value);
  if (!text) return std::unexpected(text.error());
  const auto& statement = layout_.statements[index];
  edits_.push_back({statement.value_start, statement.value_end, *text});
  return {};
}

std::expected<void, std::string> TomlEditor::edit_keys(std::size_t header, const Path& path, const json::object& before,
                                           const json::object& after) {
  std::string added;
  for (const auto& member : after) {
    Path key_path = path;
    key_path.emplace_back(member.key());
    const json::value* old_value = before.if_contains(member.key());
    if (old_value && *old_value == member.value()) continue;
    if (old_value) {
      if (auto single = single_key_value(key_path)) {
        if (auto replaced = replace_value(*single, member.value()); !replaced) return replaced;
        continue;
      }
      if (auto removed = remove_member(key_path); !removed) return removed;
    }
    auto value = toml_inline_value(member.value());
    if (!value) return std::unexpected(value.error());
    added += toml_key(member.key()) + " = " + *value + layout_.line_end;
  }
  for (const auto& member : before) {
    if (after.contains(member.key())) continue;
    Path key_path = path;
    key_path.emplace_back(member.key());
    if (auto removed = remove_member(key_path); !removed) return removed;
  }
  if (!added.empty()) {
    std::size_t at = body_end(header);
    edits_.push_back({at, at, line_break_before(at) + added});
  }
  return {};
}

// Equal, counting a table that is empty in `after` and absent in `read` as the same: an empty
// table of servers is not written.
bool same_document(const json::object& read, const json::object& after) {
  for (const auto& member : after) {
    const json::value* found = read.if_contains(member.key());
    bool empty_table = member.value().is_object() && member.value().get_object().empty();
    if (found ? *found != member.value() : !empty_table) return false;
  }
  return std::ranges::all_of(read, [&](const auto& member) { return after.contains(member.key()); });
}

}  // namespace

std::string toml_key(std::string_view key) {
  bool bare = !key.empty() && std::ranges::all_of(key, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
  return bare ? std::string(key) : quoted(key);
}

std::expected<std::string, std::string> toml_inline_value(const json::value& value) {
  switch (value.kind()) {
    case json::kind::null: return std::unexpected(std::string("TOML has no empty value (null)"));
    case json::kind::bool_: return std::string(value.get_bool() ? "true" : "false");
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_: return to_compact_json(value);
    case json::kind::string: return quoted(value.get_string());
    case json::kind::array: {
      std::string text = "[";
      for (const auto& item : value.get_array()) {
        auto item_text = toml_inline_value(item);
        if (!item_text) return item_text;
        text += (text.size() > 1 ? ", " : "") + *item_text;
      }
      return text + "]";
    }
    case json::kind::object: {
      if (value.get_object().empty()) return std::string("{}");
      std::string text = "{ ";
      bool first = true;
      for (const auto& member : value.get_object()) {
        auto member_text = toml_inline_value(member.value());
        if (!member_text) return member_text;
        text += (first ? "" : ", ") + toml_key(member.key()) + " = " + *member_text;
        first = false;
      }
      return text + " }";
    }
  }
  return std::unexpected(std::string("unknown value"));
}

std::expected<void, std::string> write_toml_text(std::string_view text, const json::object& after,
                                                 const std::function<void(std::string_view)>& sink) {
  auto before = parse_toml(text);
  if (!before) return std::unexpected("the file is not valid TOML (line " + std::to_string(before.error().line) + ")");
  TomlEditor editor(text);
  if (auto edited = editor.edit_document(*before, after); !edited) return edited;
  std::string result;
  if (auto written = editor.write([&](std::string_view piece) { result += piece; }); !written) return written;
  // What is written must read back as exactly what was asked for.
  auto check = parse_toml(result);
  if (!check || !same_document(*check, after)) {
    return std::unexpected(std::string("the change could not be written without disturbing the rest of the file"));
  }
  sink(result);
  return {};
}

}  // namespace config
