/*
 * Ties WebDriver automation to one existing view. Once the context allows automation, each session
 * it starts is given the application's name and version, and its request for a web view is
 * answered with the view passed at setup instead of a new one.
 */
#include "shell/gtk/automation.h"

#include <string>

#include "app_identity.h"

namespace shell {
namespace {

WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void session_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(app_identity::product_name).c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), view);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The view travels as plain signal data without a reference, so it must outlive the context's
  // sessions.
  g_signal_connect(context, "automation-started", G_CALLBACK(session_started), view);
}

}  // namespace shell
