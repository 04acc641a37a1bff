/*
 * Applies the shared navigation verdict to a view's policy and new-window signals. Allowed pages
 * load in place, web links go to the user's browser, and the rest is dropped.
 */
#include "shell/gtk/navigation.h"

#include "shell/navigation_policy.h"

namespace shell {
namespace {

void open_in_browser(WebKitWebView* view, const char* uri) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gtk_show_uri_on_window(GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr, uri, GDK_CURRENT_TIME, nullptr);
}

gboolean decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Responses carry another decision type, so they must leave before the cast below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
  const char* uri = webkit_uri_request_get_uri(request);
  Navigation verdict = judge_navigation(uri);
  // A page of our own may be shown in the view; opening one in a new window is refused like any other.
  if (verdict == Navigation::allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // This also covers links that ask for a new window: a web link opens in the browser, while an
  // own page is ignored without opening anything.
  if (verdict == Navigation::open_in_browser) open_in_browser(view, uri);
  webkit_policy_decision_ignore(decision);
  // TRUE tells WebKit the decision is made and keeps its default handler from running.
  return TRUE;
}

// Null makes WebKit create no view.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), nullptr);
}

}  // namespace shell
