#include "config/formats/yaml/yaml_writer.h"

#include <algorithm>
#include <vector>

#include "config/formats/yaml/yaml_reader.h"
#include "config/formats/yaml/yaml_scalars.h"

namespace config {
namespace {

namespace json = boost::json;

struct Edit {
  std::size_t start = 0;
  std::size_t end = 0;  // start == end: an insertion
  std::string text;
};

class Editor {
 public:
  explicit Editor(std::string_view text)
      : text_(text), newline_(text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n") {}

  // The key and its value as lines at the column, the first without its indentation; a mapping
  // in block style unless it is to stay in flow style, on the key's line.
  std::string pair_text(std::string_view key, const json::value& value, std::size_t column, bool flow = false) const {
    std::string text = yaml_key(key) + ":";
    if (value.is_object() && !value.get_object().empty() && !flow) {
      for (const auto& member : value.get_object()) {
        ((text += newline_) += std::string(column + 2, ' ')) += pair_text(member.key(), member.value(), column + 2);
      }
      return text;
    }
    return (text += " ") += yaml_inline_value(value);
  }

  void edit_mapping(const std::vector<YamlPair>& pairs, const json::object& before, const json::object& after) {
    for (const YamlPair& pair : pairs) {
      const json::value* wanted = after.if_contains(pair.key);
      if (!wanted) {
        edits_.push_back({start_with_comments(pair.key_start), line_after(pair.value_end), ""});
      } else if (*wanted != before.at(pair.key)) {
        edit_value(pair, before.at(pair.key), *wanted);
      }
    }
    std::string added;
    const std::size_t column = pairs.front().column;
    for (const auto& member : after) {
      if (before.contains(member.key())) continue;
      ((added += std::string(column, ' ')) += pair_text(member.key(), member.value(), column)) += newline_;
    }
    if (added.empty()) return;
    const std::size_t at = line_after(pairs.back().value_end);
    if (at > 0 && text_[at - 1] != '\n') added = newline_ + added;
    edits_.push_back({at, at, std::move(added)});
  }

  // A new document's keys after whatever the text holds (comments only, or nothing).
  void append(const json::object& after) {
    std::string added;
    for (const auto& member : after) (added += pair_text(member.key(), member.value(), 0)) += newline_;
    if (!text_.empty() && text_.back() != '\n') added = newline_ + added;
    edits_.push_back({text_.size(), text_.size(), std::move(added)});
  }

  std::string result() {
    std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) {
      return a.start != b.start ? a.start < b.start : (a.start == a.end && b.start != b.end);
    });
    std::string out;
    out.reserve(text_.size());
    std::size_t at = 0;
    for (const Edit& edit : edits_) {
      if (edit.start < at) continue;  // can't happen; the read-back would tell
      out += text_.substr(at, edit.start - at);
      out += edit.text;
      at = std::max(at, edit.end);
    }
    return out += text_.substr(at);
  }

 private:
  void edit_value(const YamlPair& pair, const json::value& before, const json::value& after) {
    if (pair.block_mapping && !pair.pairs.empty() && after.is_object() && !after.get_object().empty()) {
      edit_mapping(pair.pairs, before.get_object(), after.get_object());
      return;
    }
    std::string replacement = pair_text(pair.key, after, pair.column, pair.flow);
    // A block scalar's text runs to the end of its last line.
    if (pair.value_end > 0 && text_[pair.value_end - 1] == '\n') replacement += newline_;
    edits_.push_back({pair.key_start, pair.value_end, std::move(replacement)});
  }

  std::size_t line_start(std::size_t at) const {
    const std::size_t newline = at == 0 ? std::string_view::npos : text_.rfind('\n', at - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
  }

  // Just past the end of the line holding the position (past its newline).
  std::size_t line_after(std::size_t at) const {
    if (at > 0 && text_[at - 1] == '\n') return at;
    const std::size_t newline = text_.find('\n', at);
    return newline == std::string_view::npos ? text_.size() : newline + 1;
  }

  // The start of the key's line, or of the comment lines directly above it.
  std::size_t start_with_comments(std::size_t key_start) const {
    std::size_t start = line_start(key_start);
    while (start > 0) {
      const std::size_t previous = line_start(start - 1);
      const std::string_view line = text_.substr(previous, start - previous);
      const std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string_view::npos || line[first] != '#') break;
      start = previous;
    }
    return start;
  }

  std::string_view text_;
  std::string newline_;
  std::vector<Edit> edits_;
};

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

std::expected<void, std::string> write_yaml_text(std::string_view text, const json::object& after,
                                                 const std::function<void(std::string_view)>& sink) {
  Editor editor(is_blank(text) ? std::string_view() : text);
  if (is_blank(text)) {
    editor.append(after);
  } else {
    auto read = parse_yaml_text(text);
    if (!read) return std::unexpected("it is not YAML Morvane can read: " + read.error().reason);
    if (read->pairs.empty() && !read->document.empty()) {
      return std::unexpected(std::string("its top level is a flow mapping, which Morvane doesn't edit"));
    }
    if (read->pairs.empty()) {
      editor.append(after);
    } else {
      editor.edit_mapping(read->pairs, read->document, after);
    }
  }
  const std::string written = editor.result();
  auto again = parse_yaml_text(written);
  if (!again || again->document != after) {
    return std::unexpected(std::string("the edited YAML would not read back as the settings asked for"));
  }
  sink(written);
  return {};
}

}  // namespace config
