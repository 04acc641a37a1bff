#include "platform/http.h"
#include "platform/stop_scope.h"

// windows.h (through wide.h) must come before winhttp.h.
#include "platform/windows/wide.h"

#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace platform {
namespace {

struct Closer {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, Closer>;

std::unexpected<std::string> failure() { return std::unexpected(windows::error_text(GetLastError())); }

HttpHeaders parse_raw_headers(const std::wstring& raw) {
  HttpHeaders headers;
  std::string text = windows::to_utf8(raw);
  std::size_t start = text.find("\r\n");
  while (start != std::string::npos && start + 2 < text.size()) {
    std::size_t end = text.find("\r\n", start + 2);
    std::string line = text.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      auto value_start = line.find_first_not_of(' ', colon + 1);
      headers.emplace_back(line.substr(0, colon), value_start == std::string::npos ? "" : line.substr(value_start));
    }
    start = end;
  }
  return headers;
}

// Ends a pending call when the caller's stop flag turns true: closing the request handle from
// another thread is how WinHTTP cancels a synchronous call. The handle is then the watcher's to
// have closed, so the owner lets go of it instead of closing it twice.
class StopWatch {
 public:
  StopWatch(const std::atomic<bool>* stop, Internet& call) : call_(call) {
    if (stop) watcher_ = std::thread([this, stop] { watch(stop); });
  }
  ~StopWatch() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
    if (closed_) (void)call_.release();
  }

 private:
  void watch(const std::atomic<bool>* stop) {
    while (!done_) {
      if (stop->load()) {
        WinHttpCloseHandle(call_.get());
        closed_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  Internet& call_;
  std::atomic<bool> done_ = false;
  bool closed_ = false;
  std::thread watcher_;
};

}  // namespace

std::expected<void, std::string> http_send(const HttpRequest& request,
                                           const std::function<KeepReading(const HttpReplyHead&)>& on_head,
                                           const std::function<KeepReading(std::string_view)>& on_body) {
  std::wstring url = windows::to_wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return failure();
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  Internet session(WinHttpOpen(L"Morvane", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return failure();
  int limit = static_cast<int>(request.time_limit.count());
  WinHttpSetTimeouts(session.get(), limit, limit, limit, limit);
  Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return failure();
  DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  const wchar_t* method = request.method == HttpMethod::get ? L"GET" : L"POST";
  Internet call(WinHttpOpenRequest(connection.get(), method, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!call) return failure();
  StopWatch stop_watch(request.stop ? request.stop : current_stop(), call);
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(call.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
      return std::unexpected("invalid header \"" + name + "\"");
    }
    // Each header of the list is sent as its own line, as given: names that differ only in case
    // are two headers (the caller has already merged names that are the same).
    std::wstring line = windows::to_wide(name + ": " + value);
    if (!WinHttpAddRequestHeaders(call.get(), line.c_str(), static_cast<DWORD>(line.size()), WINHTTP_ADDREQ_FLAG_ADD)) {
      return failure();
    }
  }
  if (!WinHttpSendRequest(call.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, const_cast<char*>(request.body.data()),
                          static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0) ||
      !WinHttpReceiveResponse(call.get(), nullptr)) {
    return failure();
  }
  HttpReplyHead head;
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  head.status = static_cast<long>(status);
  DWORD raw_size = 0;
  WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &raw_size,
                      WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(raw_size / sizeof(wchar_t), L'\0');
  if (WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                          &raw_size, WINHTTP_NO_HEADER_INDEX)) {
    head.headers = parse_raw_headers(raw);
  }
  if (on_head(head) == KeepReading::no) return {};
  // Asking what is available first makes a read return as soon as a piece of a stream arrives,
  // instead of waiting until the buffer is full.
  char buffer[16384];
  while (true) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(call.get(), &available) || available == 0) return {};
    DWORD got = 0;
    if (!WinHttpReadData(call.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got) || got == 0) return {};
    if (on_body(std::string_view(buffer, got)) == KeepReading::no) return {};
  }
}

}  // namespace platform
