#include "probe/http_transport.h"

#include "config/json_reader.h"
#include "config/json_writer.h"
#include "platform/http.h"
#include "platform/text.h"
#include "probe/redirects.h"
#include "probe/text_cuts.h"
#include "probe/variables.h"

namespace probe {
namespace {

namespace json = boost::json;

constexpr std::size_t excerpt_bytes = 300;
constexpr std::size_t most_error_body = 10 * 1024 * 1024;

struct Session {
  std::string url;
  platform::HttpHeaders entry_headers;
  std::optional<std::string> id;
  std::chrono::milliseconds limit;
  std::optional<Refusal> refusal;
};

// A header set again under exactly the same name replaces the earlier one.
void set_header(platform::HttpHeaders& headers, const std::string& name, const std::string& value) {
  for (auto& [key, old_value] : headers) {
    if (key == name) {
      old_value = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

platform::HttpHeaders request_headers(const Session& session) {
  platform::HttpHeaders headers{{"Content-Type", "application/json"},
                                {"Accept", "application/json, text/event-stream"},
                                {"MCP-Protocol-Version", "2025-06-18"}};
  for (const auto& [name, value] : session.entry_headers) set_header(headers, name, value);
  if (session.id) set_header(headers, "Mcp-Session-Id", *session.id);
  return headers;
}

bool is_event_stream(const platform::HttpHeaders& headers) {
  const std::string* type = platform::find_header(headers, "Content-Type");
  if (!type) return false;
  return std::string_view(*type).substr(0, type->find(';')).find("event-stream") != std::string_view::npos;
}

// Looks for the answer line by line in a reply body that arrives in pieces.
class AnswerReader {
 public:
  AnswerReader(bool event_stream, std::int64_t id) : event_stream_(event_stream), id_(id) {}

  platform::KeepReading take(std::string_view piece) {
    // Only the new bytes can hold the end of the line that is pending.
    std::size_t scan_from = pending_.size();
    pending_.append(piece);
    std::size_t start = 0;
    for (auto end = pending_.find('\n', scan_from); end != std::string::npos; end = pending_.find('\n', start)) {
      bool found = take_line(std::string_view(pending_).substr(start, end - start));
      start = end + 1;
      if (found) return platform::KeepReading::no;
    }
    pending_.erase(0, start);
    if (pending_.size() > most_message_bytes) {
      too_large_ = true;
      return platform::KeepReading::no;
    }
    return platform::KeepReading::yes;
  }

  bool too_large() const { return too_large_; }

  // The last line may end without a line feed.
  void finish() {
    if (!answer_ && !pending_.empty()) take_line(pending_);
  }

  std::optional<json::value>& answer() { return answer_; }

 private:
  bool take_line(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (event_stream_) {
      if (!line.starts_with("data:")) return false;
      line.remove_prefix(5);
      auto first = line.find_first_not_of(" \t\r\n\f\v");
      auto last = line.find_last_not_of(" \t\r\n\f\v");
      line = first == std::string_view::npos ? std::string_view() : line.substr(first, last - first + 1);
    }
    auto message = config::parse_json(line);
    if (!message || !is_answer(*message, id_)) return false;
    answer_ = std::move(*message);
    return true;
  }

  bool event_stream_;
  std::int64_t id_;
  std::string pending_;
  bool too_large_ = false;
  std::optional<json::value> answer_;
};

std::string error_excerpt(std::string_view body, bool complete) {
  if (!complete) return {};
  return last_bytes(platform::repaired_utf8(body), excerpt_bytes);
}

constexpr int most_redirects = 5;

// One reply to one POST: a redirect's address, or what the body held.
struct Reply {
  long status = 0;
  std::string www_authenticate;
  std::optional<std::string> redirect;
  std::optional<AnswerReader> reader;
  std::string error_body;
  bool error_body_complete = true;
};

std::expected<Reply, std::string> post_once(Session& session, const std::string& url, const json::object& message,
                                            std::optional<std::int64_t> answer_id) {
  platform::HttpRequest request{url, request_headers(session), config::to_compact_json(message), session.limit};
  Reply reply;
  auto on_head = [&](const platform::HttpReplyHead& head) {
    reply.status = head.status;
    if (is_redirect_status(head.status)) {
      if (const std::string* location = platform::find_header(head.headers, "Location")) {
        reply.redirect = resolve_location(url, *location);
      }
      return platform::KeepReading::no;
    }
    if (reply.status == 401 || reply.status == 403) {
      if (const std::string* challenge = platform::find_header(head.headers, "WWW-Authenticate")) reply.www_authenticate = *challenge;
      return platform::KeepReading::no;
    }
    if (reply.status >= 400) return platform::KeepReading::yes;
    if (const std::string* id = platform::find_header(head.headers, "Mcp-Session-Id")) session.id = *id;
    if (!answer_id) return platform::KeepReading::no;
    reply.reader.emplace(is_event_stream(head.headers), *answer_id);
    return platform::KeepReading::yes;
  };
  auto on_body = [&](std::string_view piece) {
    if (reply.reader) return reply.reader->take(piece);
    if (reply.error_body.size() + piece.size() > most_error_body) {
      reply.error_body_complete = false;
      return platform::KeepReading::no;
    }
    reply.error_body.append(piece);
    return platform::KeepReading::yes;
  };
  if (auto sent = platform::http_send(request, on_head, on_body); !sent) {
    return std::unexpected("Couldn't reach " + url + ": " + sent.error());
  }
  return reply;
}

// Follows redirects only within the origin the entry names: its headers may hold secrets.
std::expected<Reply, std::string> post_following_redirects(Session& session, const json::object& message,
                                                           std::optional<std::int64_t> answer_id) {
  for (int redirects = 0;; ++redirects) {
    auto reply = post_once(session, session.url, message, answer_id);
    if (!reply || !reply->redirect) return reply;
    if (origin_of(*reply->redirect) != origin_of(session.url)) {
      return std::unexpected("The server redirected to another address: " + *reply->redirect);
    }
    if (redirects == most_redirects) {
      return std::unexpected("Couldn't reach " + session.url + ": more than " + std::to_string(most_redirects) +
                             " redirects");
    }
    session.url = *reply->redirect;
  }
}

std::expected<std::optional<json::value>, std::string> post_message(Session& session, const json::object& message,
                                                                    std::optional<std::int64_t> answer_id) {
  auto reply = post_following_redirects(session, message, answer_id);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status == 401 || reply->status == 403) {
    session.refusal = Refusal{reply->status, reply->www_authenticate};
    return std::unexpected("The server refused the login (HTTP " + std::to_string(reply->status) +
                           "). Check the password, token or application password.");
  }
  if (reply->status >= 300) {
    return std::unexpected("The server answered HTTP " + std::to_string(reply->status) + ". " +
                           error_excerpt(reply->error_body, reply->error_body_complete));
  }
  if (!answer_id) return std::nullopt;
  if (reply->reader->too_large()) return std::unexpected(std::string(message_too_large));
  reply->reader->finish();
  if (!reply->reader->answer()) {
    return std::unexpected(std::string("The server's reply didn't contain an MCP response."));
  }
  return std::move(reply->reader->answer());
}

}  // namespace

HttpTest run_http_test(const json::object& entry, std::string_view url, std::chrono::milliseconds request_limit,
                       const platform::HttpHeaders& extra_headers) {
  Session session{expand_env_references(url), {}, std::nullopt, request_limit, std::nullopt};
  if (const json::value* headers = entry.if_contains("headers"); headers && headers->is_object()) {
    for (const auto& header : headers->get_object()) {
      if (header.value().is_string()) {
        session.entry_headers.emplace_back(std::string(header.key()), expand_env_references(header.value().get_string()));
      }
    }
  }
  for (const auto& [name, value] : extra_headers) set_header(session.entry_headers, name, value);
  TestOutcome outcome = run_handshake([&](const json::object& message, std::optional<std::int64_t> id) {
    return post_message(session, message, id);
  });
  return HttpTest{std::move(outcome), std::move(session.refusal)};
}

}  // namespace probe
