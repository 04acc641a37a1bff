/*
 * Carries page calls to the backend over WebView2 web messages and posts back replies matched by
 * id. A call is parsed and checked on the window's thread, where refusals, malformed calls and
 * clipboard reads are answered at once. Command answers may come from another thread, so they
 * travel as a heap record in a window message, and deliver_answer posts them to the page.
 */
#include "shell/webview2/bridge.h"

#include <boost/json.hpp>

#include <memory>
#include <optional>

#include "lib/dispatch.h"
#include "shell/bridge_protocol.h"
#include "shell/webview2/window_messages.h"

namespace shell::webview2 {
namespace {

namespace json = boost::json;

// The page's post function pairs each call with its reply by id.
constexpr const char* post_message = R"js(((view) => {
  let next = 0;
  const waiting = new Map();
  view.addEventListener("message", (event) => {
    const { id, ok, value } = event.data;
    const call = waiting.get(id);
    if (!call) return;
    waiting.delete(id);
    ok ? call.resolve(value) : call.reject(new Error(value));
  });
  return (message) => new Promise((resolve, reject) => {
    const id = ++next;
    waiting.set(id, { resolve, reject });
    view.postMessage({ ...message, id });
  });
})(window.chrome.webview))js";

struct Reply {
  json::value id;  // as the page sent it
  bool ok;
  json::value value;  // the answer's text, the message, or null (an empty clipboard)
};

// Ownership passes through the message's LPARAM: the sender allocates it and deliver_answer frees
// it.
struct PendingAnswer {
  json::value id;
  commands::Answer answer;
};

void post_reply(ICoreWebView2* view, const Reply& reply) {
  json::object message{{"id", reply.id}, {"ok", reply.ok}, {"value", reply.value}};
  view->PostWebMessageAsJson(platform::windows::to_wide(json::serialize(message)).c_str());
}

// An error's text becomes the value with ok false, which the page script turns into a rejected
// promise.
Reply reply_for(const json::value& id, const commands::Answer& answer) {
  auto text = bridge_reply(answer);
  return text ? Reply{id, true, json::string(*text)} : Reply{id, false, json::string(text.error())};
}

json::value clipboard_text(HWND window) {
  // Fails while another program holds the clipboard; the page then gets null, as it does when
  // there is no text.
  if (!OpenClipboard(window)) return nullptr;
  json::value text = nullptr;
  // The handle stays the clipboard's property: it is locked and copied from but not freed, and the
  // text must be copied before the clipboard closes.
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = json::string(platform::windows::to_utf8(wide));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

std::string member_text(const json::object& message, std::string_view name) {
  const json::value* member = message.if_contains(name);
  return member && member->is_string() ? std::string(member->get_string()) : std::string();
}

std::optional<json::value> message_id(const json::object& message) {
  const json::value* id = message.if_contains("id");
  // The page script counts from 1, but any JSON number is accepted and echoed back unchanged.
  if (!id || !id->is_number()) return std::nullopt;
  return *id;
}

struct Bridge {
  HWND window;
  const commands::Host* host;

  HRESULT receive(ICoreWebView2* view, ICoreWebView2WebMessageReceivedEventArgs* args) const {
    LPWSTR raw = nullptr;
    // The address of the document that sent the message, which decides below whether it may call.
    // If it can't be read it stays empty.
    std::string source = SUCCEEDED(args->get_Source(&raw)) ? take_text(raw) : std::string();
    raw = nullptr;
    std::string text = SUCCEEDED(args->get_WebMessageAsJson(&raw)) ? take_text(raw) : std::string();
    boost::system::error_code error;
    // With an error code passed in, bad JSON is reported instead of thrown; empty text from a
    // failed read ends here too.
    json::value parsed = json::parse(text, error);
    if (error || !parsed.is_object()) return S_OK;  // not a call: nothing to answer
    const json::object& message = parsed.get_object();
    auto id = message_id(message);
    if (!id) return S_OK;
    // Tested after the id is known, because a refusal without an id could not be matched to its
    // promise.
    if (!may_call_bridge(source)) {
      post_reply(view, {*id, false, json::string("Not allowed")});
      return S_OK;
    }
    auto call = read_bridge_call(member_text(message, "kind"), member_text(message, "name"), member_text(message, "args"));
    if (!call) {
      post_reply(view, reply_for(*id, std::unexpected(call.error())));
    } else if (call->kind == BridgeKind::clipboard) {
      post_reply(view, {*id, true, clipboard_text(window)});
    } else {
      // Copied into the callback, since the parsed message is gone once this returns and a command
      // may answer later.
      HWND target = window;
      json::value reply_id = *id;
      commands::run_command(call->name, std::move(call->args), *host, [target, reply_id](commands::Answer answer) {
        auto* pending = new PendingAnswer{reply_id, std::move(answer)};
        // A window already gone takes no answers.
        if (!PostMessageW(target, answer_ready, 0, reinterpret_cast<LPARAM>(pending))) delete pending;
      });
    }
    return S_OK;
  }
};

}  // namespace

void install_bridge(ICoreWebView2* view, HWND window, const commands::Host& host) {
  const std::string script = bridge_page_script(post_message);
  // Takes effect for documents created from now on, so it has to be called before the first page
  // is loaded.
  view->AddScriptToExecuteOnDocumentCreated(platform::windows::to_wide(script).c_str(), nullptr);
  // The handler keeps a copy of this struct, but the host is held by address and must outlive the
  // view's messages.
  Bridge bridge{window, &host};
  EventRegistrationToken token;
  view->add_WebMessageReceived(
      callback<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [bridge](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) { return bridge.receive(sender, args); })
          .Get(),
      &token);
}

void deliver_answer(ICoreWebView2* view, LPARAM answer) {
  // Taken over before the view is tested, so the record is freed even when there is no view left
  // to post to.
  std::unique_ptr<PendingAnswer> pending(reinterpret_cast<PendingAnswer*>(answer));
  if (view) post_reply(view, reply_for(pending->id, pending->answer));
}

}  // namespace shell::webview2
