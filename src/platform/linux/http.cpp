#include "platform/http.h"
#include "platform/stop_scope.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

struct Exchange {
  const std::function<KeepReading(const HttpReplyHead&)>* on_head;
  const std::function<KeepReading(std::string_view)>* on_body;
  HttpReplyHead head;
  bool head_delivered = false;
  bool stopped = false;  // the reader asked to stop: not a failure
};

bool is_valid_header(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(":\r\n") != std::string::npos) return false;
  return value.find_first_of("\r\n") == std::string::npos;
}

// Headers arrive per reply; a redirect starts a new reply with its own status line.
size_t take_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    exchange->head.headers.clear();
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  auto trim = [](std::string_view text) {
    auto start = text.find_first_not_of(" \t\r\n");
    auto end = text.find_last_not_of(" \t\r\n");
    return start == std::string_view::npos ? std::string_view() : text.substr(start, end - start + 1);
  };
  exchange->head.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return size * count;
}

bool deliver_head(Exchange& exchange, CURL* curl) {
  if (exchange.head_delivered) return !exchange.stopped;
  exchange.head_delivered = true;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.head.status);
  if ((*exchange.on_head)(exchange.head) == KeepReading::no) exchange.stopped = true;
  return !exchange.stopped;
}

struct BodyContext {
  Exchange* exchange;
  CURL* curl;
};

size_t take_body(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<BodyContext*>(user);
  Exchange& exchange = *context->exchange;
  if (!deliver_head(exchange, context->curl)) return 0;
  if ((*exchange.on_body)(std::string_view(data, size * count)) == KeepReading::no) {
    exchange.stopped = true;
    return 0;
  }
  return size * count;
}

// Called about once a second even while nothing arrives, which is when a stop is noticed.
int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* stop = static_cast<const std::atomic<bool>*>(user);
  return stop->load() ? 1 : 0;
}

}  // namespace

std::expected<void, std::string> http_send(const HttpRequest& request,
                                           const std::function<KeepReading(const HttpReplyHead&)>& on_head,
                                           const std::function<KeepReading(std::string_view)>& on_body) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(std::string("the HTTP client could not be created"));
  curl_slist* header_list = nullptr;
  for (const auto& [name, value] : request.headers) {
    if (!is_valid_header(name, value)) {
      curl_slist_free_all(header_list);
      return std::unexpected("invalid header \"" + name + "\"");
    }
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    header_list = curl_slist_append(header_list, line.c_str());
  }
  // curl would otherwise add "Expect: 100-continue" to larger bodies and wait for the server.
  header_list = curl_slist_append(header_list, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(header_list, curl_slist_free_all);

  Exchange exchange{&on_head, &on_body, {}, false, false};
  BodyContext body{&exchange, curl.get()};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  if (request.method == HttpMethod::get) {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, take_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  if (const std::atomic<bool>* stop = request.stop ? request.stop : current_stop()) {
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, check_stop);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
  }

  CURLcode result = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK && !exchange.head_delivered && status == 0) {
    return std::unexpected(std::string(error_text[0] ? error_text : curl_easy_strerror(result)));
  }
  deliver_head(exchange, handle);
  return {};
}

}  // namespace platform
