/*
 * Decides inside the view's own signal handlers what may load. The application's page, the
 * development page and about:blank stay in the view, other web links are handed to the user's
 * browser, and everything else is ignored.
 */
#include "shell/navigation.h"

#include <string_view>

#include "shell/app_scheme.h"
#include "shell/dev_page.h"

namespace shell {
namespace {

// The prefix test is case-sensitive and looks at nothing past the scheme.
bool is_web_link(std::string_view uri) { return uri.starts_with("https://") || uri.starts_with("http://"); }

void open_in_browser(WebKitWebView* view, const char* uri) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gtk_show_uri_on_window(GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr, uri, GDK_CURRENT_TIME, nullptr);
}

gboolean decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // A response decision is not a navigation decision, so it is settled before the cast.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
  // The view points into the request's own string and is valid only while the request lives.
  std::string_view uri = webkit_uri_request_get_uri(request);
  bool own_page = is_app_uri(uri) || is_dev_page_uri(uri) || uri == "about:blank";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own_page) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // An own page reaches this line only when a new window was asked for. The development page is
  // excluded here because its address may also be a web link; it is dropped, not sent to the
  // browser.
  if (is_web_link(uri) && !is_dev_page_uri(uri)) open_in_browser(view, webkit_uri_request_get_uri(request));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), nullptr);
}

}  // namespace shell
