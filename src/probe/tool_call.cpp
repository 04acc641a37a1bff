#include "probe/tool_call.h"

#include "probe/answer_types.h"
#include "probe/questions.h"
#include "probe/tool_headers.h"

namespace probe {

namespace json = boost::json;

namespace {

constexpr int most_input_rounds = 10;

const json::object* find_tool(const json::array& tools, std::string_view name) {
  for (const auto& tool : tools) {
    if (text_at(tool, {"name"}) == name) return &tool.get_object();
  }
  return nullptr;
}

std::optional<std::string> refusal_of(const json::object& details, std::string_view name) {
  for (const auto& refused : details.at("refused_tools").get_array()) {
    if (text_at(refused, {"name"}) == name) return text_at(refused, {"reason"});
  }
  return std::nullopt;
}

json::object call_result(const json::object& result) {
  const json::value* structured = result.if_contains("structuredContent");
  const json::value* is_error = result.if_contains("isError");
  return json::object{{"content", checked_content(result.if_contains("content"))},
                      {"structuredContent", structured ? *structured : json::value(nullptr)},
                      {"isError", is_error && is_error->is_bool() && is_error->get_bool()}};
}

}  // namespace

std::expected<json::object, std::string> run_tool_call(Conversation& conversation, const Offer& offer, const ToolCall& call) {
  const json::object* tool = find_tool(offer.tools, call.name);
  if (!tool) {
    if (auto reason = refusal_of(offer.details, call.name)) {
      return std::unexpected("Morvane won't call the tool \"" + call.name + "\": " + *reason + ".");
    }
    return std::unexpected("This server has no tool named \"" + without_controls(call.name) + "\".");
  }
  json::object params{{"name", call.name}, {"arguments", call.arguments}};
  for (int round = 0; round <= most_input_rounds; ++round) {
    const platform::HttpHeaders headers = tool_param_headers(*tool, call.arguments);
    auto answer = ask(conversation, request(conversation, "tools/call", params, headers));
    if (!answer) return std::unexpected(answer.error().message);
    if (const json::value* error = member_at(*answer, {"error"})) {
      return std::unexpected("The tool call failed: " + rpc_error_text(*error));
    }
    const json::object* result = object_at(*answer, {"result"});
    if (!result) return std::unexpected(std::string("The server answered the tool call without a result."));
    const std::string kind = text_at(*answer, {"result", "resultType"}).value_or("complete");
    if (kind == "complete") return call_result(*result);
    if (kind != "input_required") return std::unexpected("The server answered the tool call with an unknown result type \"" + without_controls(kind) + "\".");
    const json::object* questions = object_at(*answer, {"result", "inputRequests"});
    // Each retry is a new request: the answers and the server's state go with this call only.
    params = json::object{{"name", call.name},
                          {"arguments", call.arguments},
                          {"inputResponses", input_responses(questions ? *questions : json::object(), call)}};
    if (const json::value* state = result->if_contains("requestState")) params["requestState"] = *state;
  }
  return std::unexpected("The server kept asking questions after " + std::to_string(most_input_rounds) + " rounds; the call was stopped.");
}

}  // namespace probe
