#include "shell/webview2/navigation.h"

#include "platform/loopback.h"
#include "shell/navigation_policy.h"

namespace shell::webview2 {
namespace {

// NavigationStarting and FrameNavigationStarting carry the same arguments.
HRESULT decide(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  std::string uri = take_text(raw);
  Navigation verdict = judge_navigation(uri);
  if (verdict == Navigation::allow) return S_OK;
  args->put_Cancel(TRUE);
  if (verdict == Navigation::open_in_browser) (void)platform::open_in_browser(uri);
  return S_OK;
}

// A page of our own may be shown in the view; opening one in a new window is refused like any other.
HRESULT refuse_new_window(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  std::string uri = take_text(raw);
  if (judge_navigation(uri) == Navigation::open_in_browser) (void)platform::open_in_browser(uri);
  return S_OK;
}

}  // namespace

void guard_navigation(ICoreWebView2* view) {
  EventRegistrationToken token;
  view->add_NavigationStarting(
      callback<ICoreWebView2NavigationStartingEventHandler>(IID_ICoreWebView2NavigationStartingEventHandler, decide).Get(),
      &token);
  view->add_FrameNavigationStarting(
      callback<ICoreWebView2NavigationStartingEventHandler>(IID_ICoreWebView2NavigationStartingEventHandler, decide).Get(),
      &token);
  view->add_NewWindowRequested(callback<ICoreWebView2NewWindowRequestedEventHandler>(
                                   IID_ICoreWebView2NewWindowRequestedEventHandler, refuse_new_window)
                                   .Get(),
                               &token);
}

}  // namespace shell::webview2
