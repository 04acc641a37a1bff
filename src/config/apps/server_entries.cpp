#include "config/apps/server_entries.h"

#include <algorithm>
#include <array>

namespace config {
namespace {

namespace json = boost::json;

// Unicode's White_Space property: a fixed list of code points.
bool is_white_space(char32_t c) {
  static constexpr std::array<char32_t, 9> singles{0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A) ||
         std::find(singles.begin(), singles.end(), c) != singles.end();
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  return 4;
}

char32_t decode(std::string_view sequence) {
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
  switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

// The length of the white space character at the front, or 0.
std::size_t white_space_at_front(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text[0])), text.size());
  return is_white_space(decode(text.substr(0, length))) ? length : 0;
}

// The length of the white space character at the back, or 0.
std::size_t white_space_at_back(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return 0;
  --start;
  return is_white_space(decode(text.substr(start))) ? text.size() - start : 0;
}

bool has_forbidden_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) return true;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) return true;
  }
  return false;
}

bool is_non_blank_string(const json::object& entry, std::string_view key) {
  const json::value* member = entry.if_contains(key);
  return member != nullptr && member->is_string() && !is_blank(std::string_view(member->get_string()));
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = white_space_at_front(text)) text.remove_prefix(n);
  while (std::size_t n = white_space_at_back(text)) text.remove_suffix(n);
  return text;
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::expected<std::string, std::string> validate_server_name(std::string_view name) {
  std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return std::unexpected("Server name cannot be empty");
  if (trimmed.size() > max_server_name_bytes || has_forbidden_character(trimmed)) {
    return std::unexpected("\"" + std::string(trimmed) +
                           "\" is not a valid server name (no slashes or control characters, max 100)");
  }
  return std::string(trimmed);
}

std::expected<void, std::string> validate_server_entry(const json::value& value) {
  if (!value.is_object()) return std::unexpected("Server entry must be a JSON object");
  const json::object& entry = value.get_object();
  if (!is_non_blank_string(entry, "command") && !is_non_blank_string(entry, "url") &&
      !is_non_blank_string(entry, "httpUrl") && !is_non_blank_string(entry, "serverUrl")) {
    return std::unexpected("Server entry needs a \"command\" (local server) or a \"url\" (remote server)");
  }
  if (const json::value* args = entry.if_contains("args")) {
    bool all_strings = args->is_array() && std::ranges::all_of(args->get_array(), &json::value::is_string);
    if (!all_strings) return std::unexpected("\"args\" must be a list of strings");
  }
  if (const json::value* env = entry.if_contains("env")) {
    bool all_strings = env->is_object() && std::ranges::all_of(env->get_object(), [](const json::key_value_pair& m) {
                         return m.value().is_string();
                       });
    if (!all_strings) return std::unexpected("\"env\" must map names to string values");
  }
  return {};
}

}  // namespace config
