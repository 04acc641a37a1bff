/*
 * Answers WebView2's requests under the application's origin from the embedded page files. A
 * registered filter raises an event per request; its handler turns the address into a path, looks
 * the file up and attaches either its bytes with the page headers or a 404.
 */
#include "shell/webview2/app_scheme.h"

#include <shlwapi.h>

#include "shell/page_files.h"
#include "shell/page_origin.h"

namespace shell::webview2 {
namespace {

// The request's path inside the origin, without its query or fragment.
std::string page_path(std::string_view uri) {
  // The caller must have checked is_app_uri first, since the origin is cut off by length alone.
  std::string_view path = uri.substr(app_origin.size());
  // "/index.html?v=1" is cut at position 11 and gives "/index.html"; with no match the whole path
  // stays.
  path = path.substr(0, path.find_first_of("?#"));
  return path.empty() ? "/" : std::string(path);
}

std::wstring header_lines(const std::string& mime_type) {
  std::string lines;
  for (const auto& [name, value] : page_response_headers(mime_type)) {
    // Line breaks go between headers only, so there is none at the end.
    if (!lines.empty()) lines += "\r\n";
    lines += std::string(name) + ": " + std::string(value);
  }
  return platform::windows::to_wide(lines);
}

ComPtr<ICoreWebView2WebResourceResponse> page_response(ICoreWebView2Environment* environment, std::string_view uri) {
  // A foreign address and an unknown path both end in the 404 below.
  auto file = is_app_uri(uri) ? serve_page_file(page_path(uri)) : std::nullopt;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (!file) {
    environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"Content-Type: text/plain", &response);
    return response;
  }
  ComPtr<IStream> body;
  // The stream copies the bytes, so the file may go when this returns. Attach takes over the
  // reference the call already made.
  body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(file->bytes.data()), static_cast<UINT>(file->bytes.size())));
  environment->CreateWebResourceResponse(body.Get(), 200, L"OK", header_lines(file->mime_type).c_str(), &response);
  return response;
}

}  // namespace

void serve_app_scheme(ICoreWebView2* view, ICoreWebView2Environment* environment) {
  const std::wstring filter = platform::windows::to_wide(app_origin) + L"/*";
  view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  // The handler holds its own reference, keeping the environment alive for later requests.
  ComPtr<ICoreWebView2Environment> kept(environment);
  auto answer = [kept](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    // Without an address no response is set, and WebView2 carries on with the request itself.
    if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return S_OK;
    if (auto response = page_response(kept.Get(), take_text(uri))) args->put_Response(response.Get());
    return S_OK;
  };
  EventRegistrationToken token;
  view->add_WebResourceRequested(
      callback<ICoreWebView2WebResourceRequestedEventHandler>(IID_ICoreWebView2WebResourceRequestedEventHandler, answer).Get(),
      &token);
}

}  // namespace shell::webview2
