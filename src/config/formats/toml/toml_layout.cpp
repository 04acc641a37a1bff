/*
 * Maps a TOML text to the byte ranges and key paths of its statements in a single forward pass.
 * Scanner goes line by line, keeps the path of the latest header to complete the keys below it,
 * and remembers a pending run of comment lines until a statement claims it or a blank line drops
 * it. It reports no errors and relies on the text having been accepted by a parser. The offsets
 * count from the start of the given text, which is how toml_statements_under cuts statements out
 * of it unchanged.
 */
#include "config/formats/toml/toml_layout.h"

#include <algorithm>

namespace config {
namespace {

using Kind = TomlStatement::Kind;

// All methods share the cursor at_: each skip_ or scan_ method starts there and leaves it just
// after what it consumed. The cursor is never reset, so one Scanner serves one scan.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  TomlLayout scan() {
    TomlLayout layout;
    // Only the first line feed decides, so a text with mixed line ends takes the form of its first
    // line.
    if (auto first = text_.find('\n'); first != std::string_view::npos && first > 0 && text_[first - 1] == '\r') {
      layout.line_end = "\r\n";
    }
    std::vector<std::string> table;
    std::size_t comments_start = std::string_view::npos;
    // Comment lines that continue a statement with no blank line between belong to the table
    // above them, not to a header below.
    bool continues_above = false;
    bool blank_since_statement = true;
    // A byte order mark opens the text, as Codex reads it; it stays where it is.
    if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    while (at_ < text_.size()) {
      // Taken before the indentation is skipped, so a statement's range covers its whole line.
      const std::size_t line_start = at_;
      skip_blanks();
      if (at_ >= text_.size() || peek() == '\n' || peek() == '\r') {
        comments_start = std::string_view::npos;
        blank_since_statement = true;
        skip_line();
        continue;
      }
      if (peek() == '#') {
        // Only the first line of a run sets its start and notes whether it follows a statement
        // directly; later lines just extend it.
        if (comments_start == std::string_view::npos) {
          comments_start = line_start;
          continues_above = !blank_since_statement;
        }
        skip_line();
        continue;
      }
      TomlStatement statement;
      statement.start = line_start;
      const bool header = peek() == '[';
      // In "a = 1", "# note", "[t]" on successive lines, the note starts at 6 and the header at
      // 13, and the header gets comments_start 13. With a blank line before the note the header
      // would own it. A key/value owns the comments directly above it in either case.
      const bool own_comments = comments_start != std::string_view::npos && !(header && continues_above);
      statement.comments_start = own_comments ? comments_start : line_start;
      comments_start = std::string_view::npos;
      blank_since_statement = false;
      if (header) {
        scan_header(statement);
        table = statement.path;
      } else {
        scan_key_value(statement, table);
      }
      // A header's closing brackets and a trailing comment are still unread here. After a value
      // spanning lines the cursor is on its last line, so end covers all of them.
      skip_line();
      statement.end = at_;
      layout.statements.push_back(std::move(statement));
    }
    return layout;
  }

 private:
  // Gives a zero byte past the end, which lets loops that compare with a certain character stop
  // there without a bounds check.
  char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
  bool starts(std::string_view what) const { return text_.substr(at_).starts_with(what); }

  void skip_blanks() {
    while (peek() == ' ' || peek() == '\t') ++at_;
  }

  // To just after the current line's end (a comment on the line included).
  void skip_line() {
    auto end = text_.find('\n', at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
  }

  void scan_header(TomlStatement& statement) {
    const bool array = starts("[[");
    statement.kind = array ? Kind::array_header : Kind::table_header;
    at_ += array ? 2 : 1;
    statement.path = scan_key();
  }

  // Under [a.b], the line c.d = 1 gets the path a, b, c, d and a table_depth of 2.
  void scan_key_value(TomlStatement& statement, const std::vector<std::string>& table) {
    statement.kind = Kind::key_value;
    statement.path = table;
    statement.table_depth = table.size();
    for (auto& part : scan_key()) statement.path.push_back(std::move(part));
    skip_blanks();
    if (peek() == '=') ++at_;
    skip_blanks();
    statement.value_start = at_;
    skip_value();
    // Blanks and a comment after the value stay outside: in "k = 1  # x" the value runs from 4 to
    // 5.
    statement.value_end = at_;
  }

  // Blanks around the dots are allowed, and a dot inside quotes does not split: a . "b.c" gives
  // the two parts a and b.c.
  std::vector<std::string> scan_key() {
    std::vector<std::string> parts;
    for (;;) {
      skip_blanks();
      parts.push_back(scan_key_part());
      skip_blanks();
      if (peek() != '.') return parts;
      ++at_;
    }
  }

  // Quoted parts come back decoded, so "name" and name compare equal in a path.
  std::string scan_key_part() {
    if (peek() == '"') return scan_basic_string();
    if (peek() == '\'') return scan_literal_string();
    std::size_t begin = at_;
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) break;
      ++at_;
    }
    return std::string(text_.substr(begin, at_ - begin));
  }

  // One value; arrays and inline tables may span lines (with comments inside arrays).
  void skip_value() {
    int depth = 0;
    while (at_ < text_.size()) {
      char c = peek();
      // Strings are passed over whole, so that brackets, # and line feeds inside them are not
      // taken for structure.
      if (c == '"' || c == '\'') {
        skip_string();
        continue;
      }
      if (c == '[' || c == '{') ++depth;
      if (c == ']' || c == '}') --depth;
      if (c == '#' && depth > 0) {
        at_ = std::min(text_.find('\n', at_), text_.size());
        continue;
      }
      // A blank alone does not end a value, since a date and time may be parted by one, as in
      // 1979-05-27 07:32:00. It ends the value only when nothing but a comment or the line's end
      // follows.
      if (depth == 0 && (c == '\n' || c == '\r' || c == '#' || ((c == ' ' || c == '\t') && rest_is_blank_or_comment()))) {
        return;
      }
      ++at_;
      if (depth == 0 && (c == ']' || c == '}')) return;
    }
  }

  bool rest_is_blank_or_comment() const {
    std::size_t next = text_.find_first_not_of(" \t", at_);
    return next == std::string_view::npos || text_[next] == '#' || text_[next] == '\n' || text_[next] == '\r';
  }

  void skip_string() {
    // The triple fences are tested first, because the single-quote branch would read the first two
    // quotes as an empty string.
    if (starts("\"\"\"")) return skip_multiline("\"\"\"", true);
    if (starts("'''")) return skip_multiline("'''", false);
    if (peek() == '"') {
      scan_basic_string();
    } else {
      scan_literal_string();
    }
  }

  void skip_multiline(std::string_view fence, bool escapes) {
    at_ += 3;
    while (at_ < text_.size()) {
      // Passes the escaped character as well, so an escaped quote cannot count towards the closing
      // fence. In the literal form a backslash is plain text.
      if (escapes && peek() == '\\') {
        at_ = std::min(at_ + 2, text_.size());
        continue;
      }
      if (starts(fence)) {
        at_ += 3;
        // Up to two more quotes may close the string ("""a""""" ends with two quotes in it).
        while (peek() == fence[0]) ++at_;
        return;
      }
      ++at_;
    }
  }

  std::string scan_literal_string() {
    std::size_t begin = ++at_;
    std::size_t end = text_.find('\'', begin);
    if (end == std::string_view::npos) end = text_.size();
    at_ = std::min(end + 1, text_.size());
    return std::string(text_.substr(begin, end - begin));
  }

  std::string scan_basic_string() {
    std::string value;
    ++at_;
    while (at_ < text_.size() && peek() != '"') {
      if (peek() != '\\') {
        value.push_back(text_[at_++]);
        continue;
      }
      if (++at_ >= text_.size()) break;
      char escape = text_[at_++];
      switch (escape) {
        case 'b': value.push_back('\b'); break;
        case 't': value.push_back('\t'); break;
        case 'n': value.push_back('\n'); break;
        case 'f': value.push_back('\f'); break;
        case 'r': value.push_back('\r'); break;
        case 'e': value.push_back('\x1b'); break;
        case 'u': append_code_point(value, 4); break;
        case 'U': append_code_point(value, 8); break;
        // Covers the escaped quote and backslash, which stand for themselves.
        default: value.push_back(escape);
      }
    }
    if (at_ < text_.size()) ++at_;  // the closing quote, when the text has one
    return value;
  }

  void append_code_point(std::string& value, std::size_t digits) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < digits && at_ < text_.size(); ++i, ++at_) {
      char c = text_[at_];
      code = code * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                                : (c | 0x20) - 'a' + 10);
    }
    if (code < 0x80) {
      value.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      value.push_back(static_cast<char>(0xC0 | (code >> 6)));
      value.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      value.push_back(static_cast<char>(0xE0 | (code >> 12)));
      value.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      value.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      value.push_back(static_cast<char>(0xF0 | (code >> 18)));
      value.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      value.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      value.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // Not owned: the text must outlive the scan, but the layout holds only offsets and copied
  // strings.
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

TomlLayout scan_toml_layout(std::string_view text) { return Scanner(text).scan(); }

// For the key a, the lines a.x = 1, b = 2, [a.y], z = 3, [c] give a.x = 1, [a.y] and z = 3.
// Comment lines above a statement are left out, because the cut begins at start.
std::string toml_statements_under(std::string_view text, std::string_view key) {
  const TomlLayout layout = scan_toml_layout(text);
  std::string root_part;
  std::string tables_part;
  bool in_table = false;  // whether the statements since the last header belong to a table under key
  bool after_header = false;
  for (const auto& statement : layout.statements) {
    const bool under = !statement.path.empty() && statement.path.front() == key;
    if (statement.kind != Kind::key_value) {
      in_table = under;
      after_header = true;
    }
    if (statement.kind == Kind::key_value && statement.table_depth == 0) {
      // Dotted keys of the root table come before any header: a key after one belongs to that
      // table, whatever it looks like, and never to the root.
      if (under && !after_header) (root_part += text.substr(statement.start, statement.end - statement.start)) += '\n';
    } else if (in_table) {
      (tables_part += text.substr(statement.start, statement.end - statement.start)) += '\n';
    }
  }
  return root_part + tables_part;
}

// Compares whole parts, so ab does not start with a. An empty prefix matches every path, and the
// size test keeps the comparison inside path.
bool path_starts_with(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace config
