#include "system/connection_status.h"

#include <boost/json/object.hpp>

#include <chrono>
#include <cstdio>

#include "system/logs.h"

namespace system_services {
namespace {

namespace json = boost::json;

constexpr std::uint64_t examined_log_bytes = 524288;
constexpr std::size_t stamp_length = 24;
constexpr std::size_t reason_start = 25;
constexpr std::size_t longest_detail = 400;
constexpr std::uint64_t last_representable_ms = 253402300799999;  // 9999-12-31T23:59:59.999Z

bool is_recent(std::string_view line, std::string_view reference) {
  return line.size() >= stamp_length && line[stamp_length - 1] == 'Z' && line.substr(0, stamp_length) >= reference;
}

bool is_failure(std::string_view line) {
  return (line.find("[error]") != std::string_view::npos && line.find("Cowork and Code") == std::string_view::npos) ||
         line.find("transport closed unexpectedly") != std::string_view::npos ||
         line.find("Server disconnected") != std::string_view::npos;
}

// The text after the time stamp, its start moved forward to the start of a character.
std::string_view reason_of(std::string_view line) {
  if (line.size() < reason_start) return line;
  std::size_t start = reason_start;
  while (start < line.size() && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) ++start;
  return line.substr(start);
}

json::object state_of(const std::string& name, std::string_view reference) {
  auto log = read_log_tail(name, examined_log_bytes);
  std::string_view text = log ? std::string_view(*log) : std::string_view();
  std::string state = "waiting";
  json::value detail = nullptr;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!is_recent(line, reference)) continue;
    if (line.find("Message from server: id=0 result") != std::string_view::npos) {
      state = "connected";
      detail = nullptr;
      break;
    }
    if (line.find("Initializing server") != std::string_view::npos && state == "waiting") state = "starting";
    if (is_failure(line)) {
      state = "failed";
      detail = json::string(shortened_detail(reason_of(line)));
    }
  }
  return json::object{{"name", name}, {"state", state}, {"detail", detail}};
}

}  // namespace

std::string utc_reference(std::uint64_t since_ms) {
  if (since_ms > last_representable_ms) return {};
  using namespace std::chrono;
  sys_time<milliseconds> moment{milliseconds(static_cast<std::int64_t>(since_ms))};
  auto day = floor<days>(moment);
  year_month_day date{day};
  hh_mm_ss<milliseconds> time{moment - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

std::string shortened_detail(std::string_view text) {
  std::string result(text);
  if (result.size() <= longest_detail) return result;
  std::size_t cut = longest_detail;
  while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80) --cut;
  result.resize(cut);
  return result + "\u2026";
}

json::array claude_connection_status(const std::vector<std::string>& names, std::uint64_t since_ms) {
  const std::string reference = utc_reference(since_ms);
  json::array states;
  for (const auto& name : names) states.push_back(state_of(name, reference));
  return states;
}

}  // namespace system_services
