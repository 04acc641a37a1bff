#include "probe/http_transport.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "config/formats/json/json_reader.h"
#include "config/formats/json/json_writer.h"
#include "platform/http.h"
#include "platform/text.h"
#include "probe/event_stream.h"
#include "probe/redirects.h"
#include "probe/sse_transport.h"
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

platform::HttpHeaders request_headers(const Session& session, const Outgoing& outgoing) {
  platform::HttpHeaders headers{{"Content-Type", "application/json"}, {"Accept", "application/json, text/event-stream"}};
  for (const auto& [name, value] : outgoing.headers) set_header(headers, name, value);
  for (const auto& [name, value] : session.entry_headers) set_header(headers, name, value);
  if (session.id && !outgoing.stateless) set_header(headers, "Mcp-Session-Id", *session.id);
  return headers;
}

bool is_event_stream(const platform::HttpHeaders& headers) {
  const std::string* type = platform::find_header(headers, "Content-Type");
  if (!type) return false;
  return std::string_view(*type).substr(0, type->find(';')).find("event-stream") != std::string_view::npos;
}

// Reads a reply body that arrives in pieces: one JSON message, or a stream of server-sent events
// whose data are messages. The answer ends the reading; the server's other messages go to
// on_other; the stream's last event id and retry time are kept for a resumption.
class ReplyReader {
 public:
  ReplyReader(bool event_stream, std::int64_t id, std::function<void(const json::value&)> on_other)
      : event_stream_(event_stream), id_(id), on_other_(std::move(on_other)), events_([this](const ServerSentEvent& event) {
          if (event.name == "message") {
            if (auto message = config::parse_json(event.data)) take_message(std::move(*message));
          }
          return !answer_;
        }) {}
  // The event parser calls back into this reader: it stays where it was made.
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  platform::KeepReading take(std::string_view piece) {
    if (event_stream_) return events_.take(piece) ? platform::KeepReading::yes : platform::KeepReading::no;
    body_.append(piece);
    return too_large() ? platform::KeepReading::no : platform::KeepReading::yes;
  }

  bool too_large() const { return event_stream_ ? events_.too_large() : body_.size() > most_message_bytes; }

  // A JSON body is whole now; a stream's last event may end without a blank line.
  void finish() {
    if (answer_) return;
    if (event_stream_) {
      events_.finish();
    } else if (auto message = config::parse_json(body_)) {
      take_message(std::move(*message));
    }
  }

  std::optional<json::value>& answer() { return answer_; }
  const std::optional<std::string>& last_event_id() const { return events_.last_event_id(); }
  std::optional<std::chrono::milliseconds> retry() const { return events_.retry(); }

 private:
  void take_message(json::value message) {
    if (is_answer(message, id_) || is_unanswerable_error(message)) {
      answer_ = std::move(message);
    } else if (on_other_) {
      on_other_(message);
    }
  }

  // An error about a request the server couldn't read carries no id; it answers this one.
  static bool is_unanswerable_error(const json::value& message) {
    if (!message.is_object()) return false;
    const json::value* id = message.get_object().if_contains("id");
    return message.get_object().contains("error") && (!id || id->is_null());
  }

  bool event_stream_;
  std::int64_t id_;
  std::function<void(const json::value&)> on_other_;
  std::string body_;
  std::optional<json::value> answer_;
  EventStreamParser events_;
};

std::string error_excerpt(std::string_view body, bool complete) {
  if (!complete) return {};
  return last_bytes(platform::repaired_utf8(body), excerpt_bytes);
}

constexpr int most_redirects = 5;
constexpr int most_resumptions = 3;
constexpr std::chrono::milliseconds default_retry{1000};
constexpr std::chrono::milliseconds longest_retry{10000};

// One reply to one request: a redirect's address, or what the body held.
struct Reply {
  long status = 0;
  std::string www_authenticate;
  std::optional<std::string> redirect;
  std::unique_ptr<ReplyReader> reader;
  std::string error_body;
  bool error_body_complete = true;
};

class HttpChannel : public Channel {
 public:
  explicit HttpChannel(Session& session) : session_(session) {}
  ~HttpChannel() override { join_answers(); }

  ExchangeResult exchange(const Outgoing& outgoing, const ServerRequestHandler& on_request) override {
    on_request_ = &on_request;
    last_outgoing_ = &outgoing;
    std::atomic<bool> call_over = false;
    std::promise<void> opened;
    std::thread listener;
    if (asks_questions(outgoing)) {
      // The stream is open before the call goes out: the server drops what it can't send.
      auto listening = opened.get_future();
      listener = std::thread([this, &call_over, &opened] { listen(call_over, opened); });
      listening.wait_for(std::chrono::seconds(2));
    }
    auto result = send(outgoing);
    call_over = true;
    if (listener.joinable()) listener.join();
    join_answers();
    return result;
  }

 private:
  // A server of the earlier revisions may ask its questions during a tool call on the session's
  // own stream rather than in the call's reply.
  bool asks_questions(const Outgoing& outgoing) const {
    return !outgoing.stateless && session_.id && outgoing.message.at("method") == "tools/call";
  }

  void listen(const std::atomic<bool>& call_over, std::promise<void>& opened) {
    platform::HttpHeaders headers{{"Accept", "text/event-stream"}, {"Mcp-Session-Id", *session_.id}};
    for (const auto& [name, value] : last_outgoing_->headers) {
      if (name == "MCP-Protocol-Version") set_header(headers, name, value);
    }
    for (const auto& [name, value] : session_.entry_headers) set_header(headers, name, value);
    platform::HttpRequest request{session_.url, std::move(headers), {}, session_.limit, platform::HttpMethod::get};
    request.stop = &call_over;
    std::optional<ReplyReader> reader;
    bool told = false;
    auto tell = [&] {
      if (!told) opened.set_value();
      told = true;
    };
    (void)platform::http_send(
        request,
        [&](const platform::HttpReplyHead& head) {
          tell();
          if (head.status != 200 || !is_event_stream(head.headers)) return platform::KeepReading::no;
          reader.emplace(true, -1, [this](const json::value& message) { take_aside(message); });
          return platform::KeepReading::yes;
        },
        [&](std::string_view piece) { return call_over ? platform::KeepReading::no : reader->take(piece); });
    tell();
  }

  ExchangeResult send(const Outgoing& outgoing) {
    auto reply = post_following_redirects(outgoing);
    if (!reply) return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::failed, reply.error(), 0});
    if (reply->status == 401 || reply->status == 403) {
      session_.refusal = Refusal{reply->status, reply->www_authenticate};
      return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::http_status,
                                             "The server refused the login (HTTP " + std::to_string(reply->status) +
                                                 "). Check the password, token or application password.",
                                             reply->status});
    }
    if (reply->status >= 300) return error_reply(*reply, outgoing);
    if (!outgoing.answer_id) return std::nullopt;
    ReplyReader& reader = *reply->reader;
    if (reader.too_large()) return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::failed, std::string(message_too_large), 0});
    reader.finish();
    if (reader.answer()) return std::move(reader.answer());
    if (reader.last_event_id()) return resume(outgoing, *reader.last_event_id(), reader.retry());
    return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::failed, "The server's reply didn't contain an MCP response.", 0});
  }

  // An error status whose body is a JSON-RPC error answers the request (a refused version,
  // an unknown method); any other is a failure of the transport.
  ExchangeResult error_reply(const Reply& reply, const Outgoing& outgoing) {
    if (outgoing.answer_id && reply.error_body_complete) {
      if (auto message = config::parse_json(reply.error_body); message && message->is_object() &&
                                                                message->get_object().contains("error")) {
        const json::value* id = message->get_object().if_contains("id");
        if (!id || id->is_null() || is_answer(*message, *outgoing.answer_id)) return std::optional<json::value>(std::move(*message));
      }
    }
    return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::http_status,
                                           "The server answered HTTP " + std::to_string(reply.status) + ". " +
                                               error_excerpt(reply.error_body, reply.error_body_complete),
                                           reply.status});
  }

  // A stream that ended before the answer is picked up again where it stopped, after the wait
  // the server asked for (SSE's retry field).
  ExchangeResult resume(const Outgoing& outgoing, std::string event_id, std::optional<std::chrono::milliseconds> retry) {
    for (int attempt = 0; attempt < most_resumptions; ++attempt) {
      std::this_thread::sleep_for(std::min(retry.value_or(default_retry), longest_retry));
      platform::HttpHeaders headers{{"Accept", "text/event-stream"}, {"Last-Event-ID", event_id}};
      for (const auto& [name, value] : outgoing.headers) {
        if (name == "MCP-Protocol-Version") set_header(headers, name, value);
      }
      for (const auto& [name, value] : session_.entry_headers) set_header(headers, name, value);
      if (session_.id && !outgoing.stateless) set_header(headers, "Mcp-Session-Id", *session_.id);
      platform::HttpRequest request{session_.url, std::move(headers), {}, session_.limit, platform::HttpMethod::get};
      auto reply = read_reply(request, outgoing.answer_id);
      if (!reply) return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::failed, reply.error(), 0});
      if (reply->status >= 300 || !reply->reader) break;
      reply->reader->finish();
      if (reply->reader->answer()) return std::move(reply->reader->answer());
      if (reply->reader->last_event_id()) event_id = *reply->reader->last_event_id();
      if (reply->reader->retry()) retry = reply->reader->retry();
    }
    return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::failed,
                                           "The server's stream ended before the answer, and picking it up again failed.", 0});
  }

  std::expected<Reply, std::string> read_reply(const platform::HttpRequest& request, std::optional<std::int64_t> answer_id) {
    Reply reply;
    auto on_head = [&](const platform::HttpReplyHead& head) {
      reply.status = head.status;
      if (is_redirect_status(head.status)) {
        if (const std::string* location = platform::find_header(head.headers, "Location")) {
          reply.redirect = resolve_location(request.url, *location);
        }
        return platform::KeepReading::no;
      }
      if (reply.status == 401 || reply.status == 403) {
        if (const std::string* challenge = platform::find_header(head.headers, "WWW-Authenticate")) reply.www_authenticate = *challenge;
        return platform::KeepReading::no;
      }
      if (reply.status >= 400) return platform::KeepReading::yes;
      if (const std::string* id = platform::find_header(head.headers, "Mcp-Session-Id")) session_.id = *id;
      if (!answer_id) return platform::KeepReading::no;
      reply.reader = std::make_unique<ReplyReader>(is_event_stream(head.headers), *answer_id,
                                                   [this](const json::value& message) { take_aside(message); });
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
      return std::unexpected("Couldn't reach " + request.url + ": " + sent.error());
    }
    return reply;
  }

  // Follows redirects only within the origin the entry names: its headers may hold secrets.
  std::expected<Reply, std::string> post_following_redirects(const Outgoing& outgoing) {
    for (int redirects = 0;; ++redirects) {
      platform::HttpRequest request{session_.url, request_headers(session_, outgoing),
                                    config::to_compact_json(outgoing.message), session_.limit};
      auto reply = read_reply(request, outgoing.answer_id);
      if (!reply || !reply->redirect) return reply;
      if (origin_of(*reply->redirect) != origin_of(session_.url)) {
        return std::unexpected("The server redirected to another address: " + *reply->redirect);
      }
      if (redirects == most_redirects) {
        return std::unexpected("Couldn't reach " + session_.url + ": more than " + std::to_string(most_redirects) +
                               " redirects");
      }
      session_.url = *reply->redirect;
    }
  }

  // A request the server sends inside its reply stream is answered with a request of our own,
  // on another thread: this one is still reading the stream that will carry the answer.
  void take_aside(const json::value& message) {
    std::lock_guard lock(answers_lock_);
    if (!is_server_request(message) || !on_request_ || !*on_request_ || answers_.size() >= 16) return;
    Outgoing response;
    response.message = (*on_request_)(message.get_object());
    response.stateless = last_outgoing_->stateless;
    for (const auto& [name, value] : last_outgoing_->headers) {
      if (name == "MCP-Protocol-Version") response.headers.emplace_back(name, value);
    }
    platform::HttpRequest request{session_.url, request_headers(session_, response),
                                  config::to_compact_json(response.message), session_.limit};
    answers_.emplace_back([request = std::move(request)] {
      (void)platform::http_send(
          request, [](const platform::HttpReplyHead&) { return platform::KeepReading::no; },
          [](std::string_view) { return platform::KeepReading::no; });
    });
  }

  void join_answers() {
    std::lock_guard lock(answers_lock_);
    for (auto& answer : answers_) answer.join();
    answers_.clear();
  }

  Session& session_;
  const ServerRequestHandler* on_request_ = nullptr;
  const Outgoing* last_outgoing_ = nullptr;
  std::mutex answers_lock_;
  std::vector<std::thread> answers_;
};

}  // namespace

void set_header(platform::HttpHeaders& headers, const std::string& name, const std::string& value) {
  for (auto& [key, old_value] : headers) {
    if (key == name) {
      old_value = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

platform::HttpHeaders headers_of(const json::object& entry, const platform::HttpHeaders& extra_headers) {
  platform::HttpHeaders headers;
  if (const json::value* given = entry.if_contains("headers"); given && given->is_object()) {
    for (const auto& header : given->get_object()) {
      if (header.value().is_string()) {
        headers.emplace_back(std::string(header.key()), expand_env_references(header.value().get_string()));
      }
    }
  }
  for (const auto& [name, value] : extra_headers) set_header(headers, name, value);
  return headers;
}

HttpTest run_http_test(const json::object& entry, std::string_view url, std::chrono::milliseconds request_limit,
                       const platform::HttpHeaders& extra_headers, const std::optional<ToolCall>& call) {
  const json::value* type = entry.if_contains("type");
  if (type && type->is_string() && type->get_string() == "sse") {
    return run_sse_test(expand_env_references(url), headers_of(entry, extra_headers), request_limit, call);
  }
  Session session{expand_env_references(url), headers_of(entry, extra_headers), std::nullopt, request_limit, std::nullopt};
  TestOutcome outcome;
  {
    HttpChannel channel(session);
    outcome = converse(channel, call);
  }
  return HttpTest{std::move(outcome), std::move(session.refusal)};
}

}  // namespace probe
