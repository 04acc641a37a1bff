#pragma once
// Server-sent events read from a body that arrives in pieces: each event's name and data, the
// stream's last event id and the retry time it asks for.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace probe {

struct ServerSentEvent {
  std::string name;  // "message" when the event names none
  std::string data;  // its data lines joined with line feeds
};

class EventStreamParser {
 public:
  // on_event answers whether to read on.
  explicit EventStreamParser(std::function<bool(const ServerSentEvent&)> on_event) : on_event_(std::move(on_event)) {}

  // Whether to read on: false once an event said so, or the text of one event grew too large.
  bool take(std::string_view piece);
  // The last event may end without a blank line.
  void finish();

  bool too_large() const { return too_large_; }
  const std::optional<std::string>& last_event_id() const { return last_event_id_; }
  std::optional<std::chrono::milliseconds> retry() const { return retry_; }

 private:
  bool take_line(std::string_view line);
  bool dispatch();

  std::function<bool(const ServerSentEvent&)> on_event_;
  std::string pending_;
  ServerSentEvent event_;
  bool has_data_ = false;
  bool too_large_ = false;
  std::optional<std::string> last_event_id_;
  std::optional<std::chrono::milliseconds> retry_;
};

}  // namespace probe
