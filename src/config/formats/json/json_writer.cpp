/*
 * Turns a Boost.JSON value into text by one recursive walk that the four public functions share
 * and steer with a Layout. The walk appends to the buffer in Output, and newline, called between
 * the parts of a container, both lays out the text and marks the points where a full buffer may go
 * to the sink. Without a sink the buffer grows to the whole document and is returned. With one,
 * the public function must hand on what is left once the walk ends.
 */
#include "config/formats/json/json_writer.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace config {
namespace {

namespace json = boost::json;

enum class Layout { pretty, compact, one_line };

// Text handed on in pieces this large: the buffer stays on the heap (its pages in place already)
// and in the cache, where a larger one would be freshly mapped memory.
constexpr std::size_t piece_size = 64 * 1024;

struct Output {
  std::string text;
  const std::function<void(std::string_view)>* sink = nullptr;
  std::size_t deepest = 0;

  // Runs only from newline, so a piece is cut between tokens and can exceed piece_size by the
  // length of a long string. The sink's view is good only during the call, because the buffer is
  // cleared and refilled afterwards.
  void flush_if_full() {
    if (sink && text.size() >= piece_size) {
      (*sink)(text);
      text.clear();
    }
  }
};

// Bytes that need no escape are copied in runs: plain_from is the start of the run not yet
// written, and each escape first writes the run before it.
void write_string(std::string& out, json::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0xED) continue;
    // 0xED also leads ordinary characters (U+D000 to U+D7FF), whose second byte is below 0xA0.
    // Those stay in the plain run.
    if (c == 0xED) {
      // A lone surrogate as the reader holds it (ED A0..BF xx) goes back out as its escape.
      if (i + 2 >= text.size() || static_cast<unsigned char>(text[i + 1]) < 0xA0) continue;
      out.append(text.data() + plain_from, i - plain_from);
      unsigned unit = 0xD000 | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                      (static_cast<unsigned char>(text[i + 2]) & 0x3F);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(unit >> shift) & 0xF]);
      // With the loop's own step this passes all three bytes, and the next run starts right behind
      // them.
      i += 2;
      plain_from = i + 1;
      continue;
    }
    out.append(text.data() + plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text.data() + plain_from, text.size() - plain_from);
  out.push_back('"');
}

template <typename Number>
void write_number(std::string& out, Number number) {
  // Room for the longest results: 20 characters for a 64-bit integer, 24 for the shortest form of
  // a double.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

// The shortest digits that read back to the same double. A whole number whose plain form would
// need more digits than a double holds (123456789012345683968) takes the exponent form instead.
void write_double(std::string& out, double number) {
  std::size_t start = out.size();
  write_number(out, number);
  // The search begins at start because text written earlier may hold these characters. A point or
  // an exponent already marks the number as a double.
  if (out.find_first_of(".e", start) != std::string::npos) return;
  std::size_t digits = out.size() - start - (number < 0 ? 1 : 0);
  if (digits <= std::numeric_limits<double>::max_digits10) {
    // Without the suffix 3.0 would be written as 3 and read back as an integer.
    out += ".0";
    return;
  }
  out.resize(start);
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  out.append(buffer, result.ptr);
}

void newline(Output& output, Layout layout, std::size_t depth) {
  // Comes before the layout check, so compact text is handed on in pieces too.
  output.flush_if_full();
  if (layout == Layout::compact) return;
  if (layout == Layout::one_line) {
    // The comma test puts a space between elements but none inside the brackets. It needs the
    // comma still in the buffer, which holds because one_line is used without a sink.
    if (output.text.ends_with(',')) output.text.push_back(' ');
    return;
  }
  output.text.push_back('\n');
  output.text.append(depth * 2, ' ');
}

// depth counts the containers around this value. Each container records depth + 1 before the test
// for emptiness, so [[]] gives a deepest of 2 and a bare number leaves it at 0.
void write_value(Output& output, const json::value& value, Layout layout, std::size_t depth) {
  std::string& out = output.text;
  switch (value.kind()) {
    case json::kind::null: out += "null"; return;
    case json::kind::bool_: out += value.get_bool() ? "true" : "false"; return;
    case json::kind::int64: write_number(out, value.get_int64()); return;
    case json::kind::uint64: write_number(out, value.get_uint64()); return;
    case json::kind::double_: write_double(out, value.get_double()); return;
    case json::kind::string: write_string(out, value.get_string()); return;
    case json::kind::array: {
      output.deepest = std::max(output.deepest, depth + 1);
      const auto& array = value.get_array();
      if (array.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (i) out.push_back(',');
        newline(output, layout, depth + 1);
        write_value(output, array[i], layout, depth + 1);
      }
      newline(output, layout, depth);
      out.push_back(']');
      return;
    }
    case json::kind::object: {
      output.deepest = std::max(output.deepest, depth + 1);
      const auto& object = value.get_object();
      if (object.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& member : object) {
        if (!first) out.push_back(',');
        first = false;
        newline(output, layout, depth + 1);
        write_string(out, member.key());
        out += layout == Layout::compact ? ":" : ": ";
        write_value(output, member.value(), layout, depth + 1);
      }
      newline(output, layout, depth);
      out.push_back('}');
      return;
    }
  }
}

std::string write(const json::value& value, Layout layout) {
  Output output;
  write_value(output, value, layout, 0);
  // The move is needed because a member of a local is not moved out implicitly.
  return std::move(output.text);
}

}  // namespace

std::string to_pretty_json(const json::value& value) { return write(value, Layout::pretty); }

std::size_t write_pretty_json(const json::value& value, const std::function<void(std::string_view)>& sink) {
  Output output{{}, &sink};
  output.text.reserve(piece_size + 4096);
  write_value(output, value, Layout::pretty, 0);
  // A closing bracket is appended after the last flush point, and a scalar root meets none, so the
  // remainder has to be sent here.
  if (!output.text.empty()) sink(output.text);
  return output.deepest;
}

std::string to_compact_json(const json::value& value) { return write(value, Layout::compact); }

void write_compact_json(const json::value& value, const std::function<void(std::string_view)>& sink) {
  Output output{{}, &sink};
  output.text.reserve(piece_size + 4096);
  write_value(output, value, Layout::compact, 0);
  if (!output.text.empty()) sink(output.text);
}

std::string to_one_line_json(const json::value& value) { return write(value, Layout::one_line); }

}  // namespace config
