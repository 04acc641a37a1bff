#include "shell/bridge.h"

#include <memory>

#include "config/json_reader.h"
#include "config/json_writer.h"
#include "lib/dispatch.h"
#include "shell/app_scheme.h"
#include "shell/dev_page.h"

namespace shell {
namespace {

namespace json = boost::json;

constexpr const char* handler_name = "morvane";

// Defined before the page's own scripts run; frozen so the page cannot replace it.
constexpr const char* page_script = R"js(
(() => {
  const channel = window.webkit.messageHandlers.morvane;
  const bridge = Object.freeze({
    invoke: (name, args) =>
      channel.postMessage({ kind: "invoke", name: String(name), args: JSON.stringify(args ?? {}) }).then(
        (text) => JSON.parse(text),
        (error) => Promise.reject(error instanceof Error ? error.message : String(error))),
    readClipboardText: () => channel.postMessage({ kind: "clipboard" }),
  });
  Object.defineProperty(window, "morvane", { value: bridge, writable: false, configurable: false });
})();
)js";

struct BridgeContext {
  WebKitWebView* view;
  const commands::Host* host;
};

struct PendingReply {
  WebKitScriptMessageReply* reply;
  commands::Answer answer;
};

// Runs on the window's thread: hands the answer to the page.
gboolean deliver_answer(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  if (pending->answer) {
    std::string text = config::to_compact_json(*pending->answer);
    JSCContext* context = jsc_context_new();
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
    g_object_unref(context);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, pending->answer.error().message.c_str());
  }
  webkit_script_message_reply_unref(pending->reply);
  return G_SOURCE_REMOVE;
}

void answer_later(WebKitScriptMessageReply* reply, commands::Answer answer) {
  g_main_context_invoke(nullptr, deliver_answer, new PendingReply{reply, std::move(answer)});
}

std::string member_text(JSCValue* message, const char* name) {
  JSCValue* member = jsc_value_object_get_property(message, name);
  std::string text;
  if (jsc_value_is_string(member)) {
    char* raw = jsc_value_to_string(member);
    text = raw;
    g_free(raw);
  }
  g_object_unref(member);
  return text;
}

void read_clipboard(WebKitScriptMessageReply* reply) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        auto* reply = static_cast<WebKitScriptMessageReply*>(data);
        JSCContext* context = jsc_context_new();
        JSCValue* value = text ? jsc_value_new_string(context, text) : jsc_value_new_null(context);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        g_object_unref(context);
        webkit_script_message_reply_unref(reply);
      },
      reply);
}

void invoke(const BridgeContext& bridge, JSCValue* message, WebKitScriptMessageReply* reply) {
  std::string name = member_text(message, "name");
  auto args = config::parse_json(member_text(message, "args"));
  if (!args || !args->is_object()) {
    answer_later(reply, std::unexpected(commands::CallFailure{commands::CallFailure::Kind::bad_arguments,
                                                              "The arguments must be a JSON object"}));
    return;
  }
  commands::run_command(name, std::move(args->get_object()), *bridge.host,
                        [reply](commands::Answer answer) { answer_later(reply, std::move(answer)); });
}

gboolean receive(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto& bridge = *static_cast<BridgeContext*>(data);
  const char* uri = webkit_web_view_get_uri(bridge.view);
  if (!uri || !(is_app_uri(uri) || is_dev_page_uri(uri)) || !jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "Not allowed");
    return TRUE;
  }
  webkit_script_message_reply_ref(reply);
  std::string kind = member_text(message, "kind");
  if (kind == "invoke") {
    invoke(bridge, message, reply);
  } else if (kind == "clipboard") {
    read_clipboard(reply);
  } else {
    webkit_script_message_reply_return_error_message(reply, "Unknown request");
    webkit_script_message_reply_unref(reply);
  }
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, WebKitWebView* view, const commands::Host& host) {
  auto* context = new BridgeContext{view, &host};
  g_signal_connect_data(manager, "script-message-with-reply-received::morvane", G_CALLBACK(receive), context,
                        [](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); },
                        static_cast<GConnectFlags>(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name, nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(page_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace shell
