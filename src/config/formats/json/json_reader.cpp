#include "config/formats/json/json_reader.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/text.h"

namespace config {
namespace {

namespace json = boost::json;

// Which parts of a document are built when only some members are wanted: the objects on the way
// to them (a skeleton holding just those members), the wanted members whole, and nothing else.
// The parser still reads and checks every byte.
class MemberFilter {
 public:
  explicit MemberFilter(const MemberPaths& paths) : paths_(paths) {}

  // A container begins; answers whether it is built (its end then pushes it).
  void begin_container(bool object) {
    if (capturing_ > 0) {
      ++capturing_;
    } else if (skipping_ > 0) {
      ++skipping_;
    } else if (!started_) {
      started_ = true;
      if (object) {
        std::vector<std::size_t> all(paths_.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        skeleton_.push_back({std::move(all), 0, 0});
      } else {
        capturing_ = 1;
      }
    } else if (next_ == Next::skip) {
      skipping_ = 1;
    } else if (next_ == Next::descend && object) {
      skeleton_.push_back({std::move(next_candidates_), skeleton_.back().depth + 1, 0});
    } else {
      capturing_ = 1;
    }
  }

  enum class End { build, skip, skeleton };
  End end_container() {
    if (capturing_ > 0) {
      if (--capturing_ == 0) count_member();
      return End::build;
    }
    if (skipping_ > 0) {
      --skipping_;
      return End::skip;
    }
    return End::skeleton;
  }

  // The members a skeleton object kept, as it ends.
  std::size_t close_skeleton() {
    std::size_t kept = skeleton_.back().kept;
    skeleton_.pop_back();
    count_member();
    return kept;
  }

  // Whether a scalar (or a part of one) is built.
  bool builds_scalar() const {
    if (capturing_ > 0) return true;
    if (skipping_ > 0) return false;
    return !started_ || next_ != Next::skip;
  }

  // A scalar was built: at a skeleton's level it is one of its members.
  void scalar_built() {
    if (capturing_ == 0) count_member();
    started_ = true;
  }

  bool in_skeleton() const { return capturing_ == 0 && skipping_ == 0 && !skeleton_.empty(); }

  // A skeleton object's member name, whole: answers whether its member is kept.
  bool keep_member(std::string_view key) {
    const Frame& frame = skeleton_.back();
    next_ = Next::skip;
    next_candidates_.clear();
    for (std::size_t candidate : frame.candidates) {
      const auto& path = paths_[candidate];
      if (path[frame.depth] != key && path[frame.depth] != "*") continue;
      if (path.size() == frame.depth + 1) {
        next_ = Next::capture;
        next_candidates_.clear();
        return true;
      }
      next_ = Next::descend;
      next_candidates_.push_back(candidate);
    }
    return next_ != Next::skip;
  }

  std::string key_parts;  // a skeleton member's name read in parts

 private:
  enum class Next { skip, capture, descend };
  struct Frame {
    std::vector<std::size_t> candidates;  // the paths this object lies on
    std::size_t depth;
    std::size_t kept;
  };

  void count_member() {
    if (!skeleton_.empty()) ++skeleton_.back().kept;
  }

  const MemberPaths& paths_;
  std::vector<Frame> skeleton_;
  std::size_t capturing_ = 0;
  std::size_t skipping_ = 0;
  bool started_ = false;
  Next next_ = Next::skip;
  std::vector<std::size_t> next_candidates_;
};

// Builds values like Boost's own parser does, except that a non-integer number is
// converted from its full text with std::from_chars: Boost 1.81's own conversion is
// off by one unit in the last place for some 17-digit values. With a filter, only the
// members it keeps are built.
struct ExactHandler {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  json::value_stack stack;
  std::string number_text;
  bool number_out_of_range = false;
  MemberFilter* filter = nullptr;

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code&) {
    if (filter) filter->begin_container(true);
    return true;
  }
  bool on_object_end(std::size_t n, json::error_code&) {
    if (!filter) {
      stack.push_object(n);
      return true;
    }
    switch (filter->end_container()) {
      case MemberFilter::End::build:
        stack.push_object(n);
        break;
      case MemberFilter::End::skeleton:
        stack.push_object(filter->close_skeleton());
        break;
      case MemberFilter::End::skip:
        break;
    }
    return true;
  }
  bool on_array_begin(json::error_code&) {
    if (filter) filter->begin_container(false);
    return true;
  }
  bool on_array_end(std::size_t n, json::error_code&) {
    // An array is never a skeleton: it is built whole or not at all.
    if (!filter || filter->end_container() == MemberFilter::End::build) stack.push_array(n);
    return true;
  }
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    if (!filter || (filter->builds_scalar() && !filter->in_skeleton())) {
      stack.push_chars(s);
    } else if (filter->in_skeleton()) {
      filter->key_parts.append(s.data(), s.size());
    }
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    if (!filter) {
      stack.push_key(s);
    } else if (filter->in_skeleton()) {
      filter->key_parts.append(s.data(), s.size());
      if (filter->keep_member(filter->key_parts)) stack.push_key(filter->key_parts);
      filter->key_parts.clear();
    } else if (filter->builds_scalar()) {
      stack.push_key(s);
    }
    return true;
  }
  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    if (builds()) stack.push_chars(s);
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code&) {
    if (builds()) {
      stack.push_string(s);
      built();
    }
    return true;
  }
  bool on_number_part(json::string_view s, json::error_code&) {
    number_text.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, json::string_view, json::error_code&) {
    number_text.clear();
    if (builds()) {
      stack.push_int64(i);
      built();
    }
    return true;
  }
  bool on_uint64(std::uint64_t u, json::string_view, json::error_code&) {
    number_text.clear();
    if (builds()) {
      stack.push_uint64(u);
      built();
    }
    return true;
  }
  bool on_double(double, json::string_view last_part, json::error_code& ec) {
    std::string_view text(last_part.data(), last_part.size());
    if (!number_text.empty()) {
      number_text.append(last_part.data(), last_part.size());
      text = number_text;
    }
    double exact = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), exact);
    number_text.clear();
    if (error == std::errc::result_out_of_range && !is_underflow(text)) {
      number_out_of_range = true;
      ec = json::error::exponent_overflow;
      return false;
    }
    if (error == std::errc::result_out_of_range) exact = text.front() == '-' ? -0.0 : 0.0;
    if (builds()) {
      stack.push_double(exact);
      built();
    }
    return true;
  }
  bool on_bool(bool b, json::error_code&) {
    if (builds()) {
      stack.push_bool(b);
      built();
    }
    return true;
  }
  bool on_null(json::error_code&) {
    if (builds()) {
      stack.push_null();
      built();
    }
    return true;
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

  bool builds() const { return !filter || filter->builds_scalar(); }
  void built() {
    if (filter) filter->scalar_built();
  }

  // A number too small for a double reads as zero, as in every JSON reader; only one
  // too large for a double is refused.
  static bool is_underflow(std::string_view text) {
    auto exponent = text.find_first_of("eE");
    return exponent != std::string_view::npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
  }
};

json::parse_options options_for(FileSyntax syntax) {
  json::parse_options options;
  options.max_depth = max_json_depth;
  options.allow_comments = syntax != FileSyntax::strict;
  options.allow_trailing_commas = syntax == FileSyntax::comments_and_trailing_commas;
  return options;
}

std::string describe(const json::error_code& ec, std::string_view text, std::size_t offset) {
  if (ec == json::error::incomplete) return "unexpected end of the text";
  if (ec == json::error::extra_data) return "unexpected text after the JSON value";
  if (ec == json::error::too_deep) return "nested deeper than " + std::to_string(max_json_depth) + " levels";
  if (ec == json::error::exponent_overflow) return "number out of range";
  if (ec == json::error::syntax && offset < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[offset]);
    if (c >= 0x20 && c < 0x7f) return std::string("unexpected character '") + char(c) + "'";
    return "unexpected character";
  }
  return ec.message();
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// The code unit of a "\uXXXX" escape at the position, or nothing.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!is_hex(text[i])) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(text[i] <= '9' ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Where the text holds escapes of lone surrogates: each is replaced by its generalised UTF-8
// bytes, which the parser then takes as they are. Offsets of the replaced escapes are kept so
// that an error is still located in the original text.
struct SurrogateRewrite {
  std::string text;
  std::vector<std::size_t> replaced_at;  // offsets in the original text

  std::size_t original_offset(std::size_t offset) const {
    std::size_t shift = 0;
    for (std::size_t at : replaced_at) {
      if (at - shift >= offset) break;
      shift += 3;
    }
    return offset + shift;
  }
};

std::optional<SurrogateRewrite> rewrite_lone_surrogates(std::string_view text) {
  std::optional<SurrogateRewrite> rewrite;
  std::size_t copied_to = 0;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    auto unit = escape_at(text, at);
    if (!unit || (!is_high_surrogate(*unit) && !is_low_surrogate(*unit))) {
      at += 2;
      continue;
    }
    auto next = escape_at(text, at + 6);
    if (is_high_surrogate(*unit) && next && is_low_surrogate(*next)) {
      at += 12;
      continue;
    }
    if (!rewrite) rewrite.emplace().text.reserve(text.size());
    rewrite->text.append(text.substr(copied_to, at - copied_to));
    rewrite->text += {static_cast<char>(0xE0 | (*unit >> 12)), static_cast<char>(0x80 | ((*unit >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (*unit & 0x3F))};
    rewrite->replaced_at.push_back(at);
    at += 6;
    copied_to = at;
  }
  if (rewrite) rewrite->text.append(text.substr(copied_to));
  return rewrite;
}

JsonSyntaxError locate(std::string_view text, std::size_t offset, std::string reason) {
  JsonSyntaxError error{1, 1, std::move(reason)};
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++error.line;
      error.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++error.column;
    }
  }
  return error;
}

}  // namespace

std::size_t skip_space_and_comments(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    at = std::min(text.find_first_not_of(" \t\r\n", at), text.size());
    if (text.substr(at, 2) == "//") {
      at = std::min(text.find('\n', at), text.size());
    } else if (text.substr(at, 2) == "/*") {
      auto end = text.find("*/", at + 2);
      if (end == std::string_view::npos) return at;  // an unclosed comment is not space
      at = end + 2;
    } else {
      break;
    }
  }
  return at;
}

namespace {

struct Parsed {
  std::optional<json::value> value;
  json::error_code ec;
  std::size_t used = 0;
};

Parsed parse_once(std::string_view text, json::storage_ptr storage, FileSyntax syntax, bool invalid_utf8,
                  const MemberPaths* members) {
  json::parse_options options = options_for(syntax);
  options.allow_invalid_utf8 = invalid_utf8;
  json::basic_parser<ExactHandler> parser(options);
  parser.handler().stack.reset(std::move(storage));
  std::optional<MemberFilter> filter;
  if (members) parser.handler().filter = &filter.emplace(*members);
  Parsed parsed;
  parsed.used = parser.write_some(false, text.data(), text.size(), parsed.ec);
  // write_some stops once a whole value is read: anything but white space after it is an error.
  if (!parsed.ec) {
    parsed.used = syntax == FileSyntax::strict ? std::min(text.find_first_not_of(" \t\r\n", parsed.used), text.size())
                                                : skip_space_and_comments(text, parsed.used);
  }
  if (!parsed.ec && parsed.used < text.size()) parsed.ec = json::error::extra_data;
  if (!parsed.ec) parsed.value = parser.handler().stack.release();
  return parsed;
}

std::expected<json::value, JsonSyntaxError> parse_text(std::string_view original, json::storage_ptr storage,
                                                       FileSyntax syntax, const MemberPaths* members) {
  // Most texts hold no escaped lone surrogate: they are read in one pass, and only a text the
  // parser refuses is looked at for one (the parser names a lone surrogate in several ways) and,
  // holding one, read again with its escapes rewritten.
  Parsed parsed = parse_once(original, storage, syntax, false, members);
  std::optional<SurrogateRewrite> rewrite;
  if (parsed.ec) {
    rewrite = rewrite_lone_surrogates(original);
    // Only the bytes the rewrite put in are not UTF-8; the caller's text is taken as it is otherwise.
    if (rewrite && !platform::is_valid_utf8(original)) rewrite.reset();
    if (rewrite) parsed = parse_once(rewrite->text, storage, syntax, true, members);
  }
  if (parsed.ec) {
    std::size_t at = rewrite ? rewrite->original_offset(parsed.used) : parsed.used;
    return std::unexpected(locate(original, at, describe(parsed.ec, original, at)));
  }
  return std::move(*parsed.value);
}

}  // namespace

std::expected<json::value, JsonSyntaxError> parse_json(std::string_view text, json::storage_ptr storage,
                                                       FileSyntax syntax) {
  return parse_text(text, std::move(storage), syntax, nullptr);
}

std::expected<json::value, JsonSyntaxError> parse_json_members(std::string_view text, const MemberPaths& members,
                                                               json::storage_ptr storage, FileSyntax syntax) {
  return parse_text(text, std::move(storage), syntax, &members);
}

}  // namespace config
