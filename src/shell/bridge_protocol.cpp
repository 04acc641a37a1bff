#include "shell/bridge_protocol.h"

#include "config/formats/json/json_reader.h"
#include "config/formats/json/json_writer.h"
#include "shell/dev_page.h"
#include "shell/page_origin.h"

namespace shell {

std::string bridge_page_script(std::string_view post) {
  return R"js(
(() => {
  const post = )js" + std::string(post) + R"js(;
  const bridge = Object.freeze({
    invoke: (name, args) =>
      post({ kind: "invoke", name: String(name), args: JSON.stringify(args ?? {}) }).then(
        (text) => JSON.parse(text),
        (error) => Promise.reject(error instanceof Error ? error.message : String(error))),
    readClipboardText: () => post({ kind: "clipboard" }),
  });
  Object.defineProperty(window, "morvane", { value: bridge, writable: false, configurable: false });
})();
)js";
}

std::expected<BridgeCall, commands::CallFailure> read_bridge_call(std::string_view kind, std::string_view name,
                                                                  std::string_view args_json) {
  using Failure = commands::CallFailure;
  if (kind == "clipboard") return BridgeCall{BridgeKind::clipboard, {}, {}};
  if (kind != "invoke") return std::unexpected(Failure{Failure::Kind::bad_arguments, "Unknown request"});
  auto args = config::parse_json(args_json);
  if (!args || !args->is_object()) {
    return std::unexpected(Failure{Failure::Kind::bad_arguments, "The arguments must be a JSON object"});
  }
  return BridgeCall{BridgeKind::invoke, std::string(name), std::move(args->get_object())};
}

bool may_call_bridge(std::string_view page_uri) { return is_app_uri(page_uri) || is_dev_page_uri(page_uri); }

std::expected<std::string, std::string> bridge_reply(const commands::Answer& answer) {
  if (!answer) return std::unexpected(answer.error().message);
  return config::to_compact_json(*answer);
}

}  // namespace shell
