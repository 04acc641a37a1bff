#include "probe/event_stream.h"

#include <algorithm>

#include "probe/text_cuts.h"

namespace probe {

bool EventStreamParser::take(std::string_view piece) {
  // Only the new bytes can hold the end of the line that is pending.
  std::size_t scan_from = pending_.size();
  pending_.append(piece);
  std::size_t start = 0;
  for (auto end = pending_.find('\n', scan_from); end != std::string::npos; end = pending_.find('\n', start)) {
    const bool more = take_line(std::string_view(pending_).substr(start, end - start));
    start = end + 1;
    if (!more) return false;
  }
  pending_.erase(0, start);
  too_large_ = pending_.size() + event_.data.size() > most_message_bytes;
  return !too_large_;
}

void EventStreamParser::finish() {
  if (!pending_.empty() && !take_line(pending_)) return;
  pending_.clear();
  dispatch();
}

bool EventStreamParser::take_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) return dispatch();
  const auto colon = line.find(':');
  const std::string_view field = line.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (field == "data") {
    if (has_data_) event_.data += '\n';
    event_.data.append(value);
    has_data_ = true;
  } else if (field == "event") {
    event_.name = std::string(value);
  } else if (field == "id" && value.find('\0') == std::string_view::npos) {
    last_event_id_ = std::string(value);
  } else if (field == "retry" && !value.empty() && value.size() < 9 &&
             std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) {
    retry_ = std::chrono::milliseconds(std::stol(std::string(value)));
  }
  return true;
}

bool EventStreamParser::dispatch() {
  bool more = true;
  if (has_data_) {
    if (event_.name.empty()) event_.name = "message";
    more = on_event_(event_);
  }
  event_ = ServerSentEvent();
  has_data_ = false;
  return more;
}

}  // namespace probe
