/*
 * Tests a server that answers on a long-lived event stream, using two threads. A reader thread
 * holds the GET open, publishes the posting address and queues each parsed message, while the
 * calling thread POSTs and then waits on that queue. The address, the end of the stream and its
 * reason are shared under one mutex. open() has to succeed before the first exchange, because
 * posting dereferences the address it waits for. Destroying the channel stops the stream and joins
 * the reader.
 */
#include "probe/sse_transport.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "config/formats/json/json_reader.h"
#include "config/formats/json/json_writer.h"
#include "probe/event_stream.h"
#include "probe/message_channel.h"
#include "probe/redirects.h"
#include "probe/text_cuts.h"

namespace probe {
namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

// The stream stays open for the whole test; the stop flag ends it.
constexpr std::chrono::minutes stream_limit{10};

// Status 0 marks a failure that has no HTTP status to report.
ExchangeFailure failure(std::string message) { return ExchangeFailure{ExchangeFailure::Kind::failed, std::move(message), 0}; }

// open() may run only once per channel: assigning a new thread to a reader_ that hasn't been
// joined would terminate the program.
class SseChannel : public Channel {
 public:
  SseChannel(std::string url, platform::HttpHeaders headers, std::chrono::milliseconds limit)
      : url_(std::move(url)), headers_(std::move(headers)), limit_(limit) {}

  ~SseChannel() override {
    // The GET watches stop_, so it must be set before the join, which could otherwise last as long
    // as the stream. The join must happen here, while the members the reader uses still exist.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }

  // Opens the stream and waits for the address to post to.
  std::expected<void, std::string> open() {
    reader_ = std::thread([this] { read_stream(); });
    std::unique_lock lock(mutex_);
    // Waiting for the end as well as the address lets a refused or broken stream fail at once
    // instead of using up the whole limit. The text truncates to whole seconds: 1500 ms reads as
    // "1s".
    if (!named_.wait_for(lock, limit_, [&] { return endpoint_ || ended_; })) {
      return std::unexpected("The server's event stream named no address to send messages to within " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit_).count()) + "s.");
    }
    // An address that has arrived counts even if the stream has ended since; the next exchange
    // then meets the closed queue.
    if (!endpoint_) return std::unexpected(end_reason_);
    return {};
  }

  bool carries_stateless() const override { return false; }

  ExchangeResult exchange(const Outgoing& outgoing, const ServerRequestHandler& on_request) override {
    if (auto posted = post(outgoing); !posted) return std::unexpected(posted.error());
    // A message without an answer id expects no reply, so a successful POST completes it.
    if (!outgoing.answer_id) return std::nullopt;
    // The wait starts after the POST, which has the same limit of its own: with 25 s, the two
    // together can take about 50 s. The deadline is fixed before the loop, so unrelated messages
    // don't extend it.
    const auto deadline = Clock::now() + limit_;
    json::value message;
    while (true) {
      switch (messages_.receive(deadline, message)) {
        case MessageChannel::Status::message:
          if (is_answer(message, *outgoing.answer_id)) return std::optional<json::value>(std::move(message));
          // The server may need this reply before it can answer, so it is posted from inside the
          // wait. A failed post is ignored because the awaited answer may still come.
          // Notifications and answers to other ids are dropped.
          if (is_server_request(message) && on_request) {
            Outgoing response;
            response.message = on_request(message.get_object());
            response.headers = outgoing.headers;
            (void)post(response);
          }
          break;
        case MessageChannel::Status::timed_out:
          return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::timed_out, "The server's reply didn't contain an MCP response.", 0});
        case MessageChannel::Status::closed:
        case MessageChannel::Status::failed:
          return std::unexpected(failure(ended_reason()));
      }
    }
  }

  // Holds the latest 401 or 403, from the stream's GET or a POST, with its challenge, which is
  // empty if the header was missing.
  std::optional<Refusal> refusal;

 private:
  std::expected<void, ExchangeFailure> post(const Outgoing& outgoing) {
    platform::HttpHeaders headers{{"Content-Type", "application/json"}};
    for (const auto& [name, value] : outgoing.headers) set_header(headers, name, value);
    for (const auto& [name, value] : headers_) set_header(headers, name, value);
    platform::HttpRequest request{endpoint(), std::move(headers), config::to_compact_json(outgoing.message), limit_};
    long status = 0;
    std::string challenge;
    auto sent = platform::http_send(
        request,
        [&](const platform::HttpReplyHead& head) {
          status = head.status;
          if (const std::string* found = platform::find_header(head.headers, "WWW-Authenticate")) challenge = *found;
          // Only the status and the challenge matter here, as the answer arrives on the stream, so
          // the body is not read.
          return platform::KeepReading::no;
        },
        [](std::string_view) { return platform::KeepReading::no; });
    if (!sent) return std::unexpected(failure("Couldn't reach " + endpoint() + ": " + sent.error()));
    if (status == 401 || status == 403) {
      refusal = Refusal{status, challenge};
      return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::http_status,
                                             "The server refused the login (HTTP " + std::to_string(status) +
                                                 "). Check the password, token or application password.",
                                             status});
    }
    // A redirect counts as a failure too: 202 passes, 307 is reported as an error.
    if (status >= 300) {
      return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::http_status, "The server answered HTTP " + std::to_string(status) + ".", status});
    }
    return {};
  }

  // Requires that an address has been named. It returns a copy, since a later endpoint event may
  // replace the stored one while a request is being built.
  std::string endpoint() {
    std::lock_guard lock(mutex_);
    return *endpoint_;
  }

  std::string ended_reason() {
    std::lock_guard lock(mutex_);
    return end_reason_.empty() ? "The server closed its event stream before answering." : end_reason_;
  }

  // The first event names where messages go: an address of the stream's own origin only, since
  // the entry's headers (its secrets) go there too.
  bool take_event(const ServerSentEvent& event) {
    if (event.name == "endpoint") {
      const std::string address = resolve_location(url_, event.data);
      std::lock_guard lock(mutex_);
      // Returning false ends the stream, and open() wakes when read_stream marks the end. The
      // reason stored here survives, because read_stream fills in only an empty one.
      if (origin_of(address) != origin_of(url_)) {
        end_reason_ = "The server named another address to send messages to: " + without_controls(address);
        return false;
      }
      endpoint_ = address;
      named_.notify_all();
    } else if (event.name == "message") {
      // Data that isn't valid JSON is skipped and the stream goes on.
      if (auto message = config::parse_json(event.data)) messages_.send(std::move(*message));
    }
    return true;
  }

  void read_stream() {
    platform::HttpHeaders headers{{"Accept", "text/event-stream"}};
    for (const auto& [name, value] : headers_) set_header(headers, name, value);
    platform::HttpRequest request{url_, std::move(headers), {}, stream_limit, platform::HttpMethod::get};
    request.stop = &stop_;
    EventStreamParser events([this](const ServerSentEvent& event) { return take_event(event); });
    // The callbacks below run during the request and fill these locals without locking; they are
    // published together once it returns.
    std::string reason;
    std::optional<Refusal> refused;
    auto sent = platform::http_send(
        request,
        [&](const platform::HttpReplyHead& head) {
          if (head.status == 401 || head.status == 403) {
            const std::string* challenge = platform::find_header(head.headers, "WWW-Authenticate");
            refused = Refusal{head.status, challenge ? *challenge : ""};
            reason = "The server refused the login (HTTP " + std::to_string(head.status) +
                     "). Check the password, token or application password.";
            return platform::KeepReading::no;
          }
          if (head.status != 200) {
            reason = "The server answered HTTP " + std::to_string(head.status) + " instead of opening its event stream.";
            return platform::KeepReading::no;
          }
          return platform::KeepReading::yes;
        },
        [&](std::string_view piece) { return events.take(piece) ? platform::KeepReading::yes : platform::KeepReading::no; });
    // Later checks win: a transport failure replaces a status text, and an oversized message
    // replaces both.
    if (!sent) reason = "Couldn't reach " + url_ + ": " + sent.error();
    if (events.too_large()) reason = std::string(message_too_large);
    // The refusal and the reason are stored before the wake-up and the close, all under the lock,
    // so a caller woken by either finds the final reason.
    std::lock_guard lock(mutex_);
    if (refused) refusal = refused;
    if (end_reason_.empty()) end_reason_ = reason;
    ended_ = true;
    named_.notify_all();
    messages_.close();
  }

  std::string url_;
  platform::HttpHeaders headers_;
  std::chrono::milliseconds limit_;
  std::atomic<bool> stop_ = false;
  // Guards endpoint_, ended_ and end_reason_.
  std::mutex mutex_;
  std::condition_variable named_;
  std::optional<std::string> endpoint_;
  bool ended_ = false;
  std::string end_reason_;
  MessageChannel messages_;
  std::thread reader_;
};

}  // namespace

// The refusal is passed on in both results, since the login can be refused when the stream opens
// or at any later POST.
HttpTest run_sse_test(const std::string& url, const platform::HttpHeaders& headers, std::chrono::milliseconds request_limit,
                      const std::optional<ToolCall>& call) {
  SseChannel channel(url, headers, request_limit);
  if (auto opened = channel.open(); !opened) return HttpTest{failed_outcome(opened.error()), channel.refusal};
  TestOutcome outcome = converse(channel, call);
  return HttpTest{std::move(outcome), channel.refusal};
}

}  // namespace probe
