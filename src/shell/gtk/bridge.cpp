/*
 * Carries calls from page script to the backend and settles the page's promise with the answer.
 * The receiving handler checks the view's address, reads the call, then either asks for the
 * clipboard or runs a command. Both paths hold the reply and its script context in a heap record
 * that is consumed once on the window's thread; command answers reach that thread through the
 * default main context.
 */
#include "shell/gtk/bridge.h"

#include <memory>

#include "lib/dispatch.h"
#include "shell/bridge_protocol.h"

namespace shell {
namespace {

// The same name is spelled out in the post script and in the signal's detail; all three must
// change together or messages find no handler.
constexpr const char* handler_name = "morvane";

// WebKitGTK's script message handler with replies: postMessage answers a promise.
constexpr const char* post_message =
    "((channel) => (message) => channel.postMessage(message))(window.webkit.messageHandlers.morvane)";

// Both pointers are borrowed, so the view and the host must outlive the signal connection. The
// struct itself is freed by the connection's destroy notify.
struct BridgeContext {
  WebKitWebView* view;
  const commands::Host* host;
};

// A reply's value is made in the context the message came in, held until the answer goes out.
// A context made by the window for its replies meant a JavaScript machine of the window's own
// next to WebKit's, and WebKit's allocator then failed now and then, ending the window.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;  // a reference of its own
  commands::Answer answer;
};

// Runs on the window's thread: hands the answer to the page.
gboolean deliver_answer(gpointer data) {
  // Frees only the record. Its reply and context are raw pointers, so their references are
  // released by hand below.
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  if (auto text = bridge_reply(pending->answer)) {
    JSCValue* value = jsc_value_new_string(pending->context, text->c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, text.error().c_str());
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  // Running once matters: the record is gone by now, and a second run would read freed memory.
  return G_SOURCE_REMOVE;
}

void answer_later(WebKitScriptMessageReply* reply, JSCContext* context, commands::Answer answer) {
  // A null context means the default one. On the thread that owns it the function may run at once;
  // from another thread it is queued for the main loop.
  g_main_context_invoke(nullptr, deliver_answer, new PendingReply{reply, context, std::move(answer)});
}

std::string member_text(JSCValue* message, const char* name) {
  JSCValue* member = jsc_value_object_get_property(message, name);
  std::string text;
  // A missing member reads as undefined, which is not a string, so it becomes empty text for
  // read_bridge_call to judge.
  if (jsc_value_is_string(member)) {
    char* raw = jsc_value_to_string(member);
    text = raw;
    g_free(raw);
  }
  g_object_unref(member);
  return text;
}

void read_clipboard(WebKitScriptMessageReply* reply, JSCContext* context) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
        // No text on the clipboard resolves the promise with null; it does not reject.
        JSCValue* value = text ? jsc_value_new_string(pending->context, text) : jsc_value_new_null(pending->context);
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(pending->reply);
        g_object_unref(pending->context);
      },
      new PendingReply{reply, context, commands::Answer()});
}

gboolean receive(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto& bridge = *static_cast<BridgeContext*>(data);
  const char* uri = webkit_web_view_get_uri(bridge.view);
  // The address tested is the one the view shows now, and it can be null before anything has
  // loaded.
  if (!uri || !may_call_bridge(uri) || !jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "Not allowed");
    return TRUE;
  }
  auto call = read_bridge_call(member_text(message, "kind"), member_text(message, "name"), member_text(message, "args"));
  // WebKit lends the reply for the length of the signal, while the answer may come after this
  // returns. Each branch below consumes exactly this one reference and the context's.
  webkit_script_message_reply_ref(reply);
  auto* context = static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(message)));
  if (!call) {
    answer_later(reply, context, std::unexpected(call.error()));
  } else if (call->kind == BridgeKind::clipboard) {
    read_clipboard(reply, context);
  } else {
    // The callback must run exactly once: a second run would release both references again, and
    // none would leave the promise pending.
    commands::run_command(call->name, std::move(call->args), *bridge.host, [reply, context](commands::Answer answer) {
      answer_later(reply, context, std::move(answer));
    });
  }
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, WebKitWebView* view, const commands::Host& host) {
  auto* context = new BridgeContext{view, &host};
  // Connected before the handler is registered, so no message can arrive without a receiver.
  g_signal_connect_data(manager, "script-message-with-reply-received::morvane", G_CALLBACK(receive), context,
                        [](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); },
                        static_cast<GConnectFlags>(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name, nullptr);
  const std::string page_script = bridge_page_script(post_message);
  // Injected at document start, so the bridge exists before the page's own scripts run, and in the
  // top frame only.
  WebKitUserScript* script = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace shell
