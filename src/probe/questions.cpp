#include "probe/questions.h"

#include <expected>

#include "probe/answer_types.h"
#include "probe/conversation.h"

namespace probe {

namespace json = boost::json;

namespace {

json::object form_defaults(const json::object& params) {
  json::object content;
  const json::value* schema = params.if_contains("requestedSchema");
  const json::object* properties = schema ? object_at(*schema, {"properties"}) : nullptr;
  if (!properties) return content;
  for (const auto& property : *properties) {
    if (const json::object* schema = property.value().is_object() ? &property.value().get_object() : nullptr) {
      if (const json::value* fallback = schema->if_contains("default")) content[property.key()] = *fallback;
    }
  }
  return content;
}

// What the user answered, kept to the three actions and a content object only when accepted.
json::object asked_answer(const ToolCall& call, const json::object& params) {
  const json::value answered = call.ask ? call.ask(params) : json::object{{"action", "decline"}};
  const std::string action = text_at(answered, {"action"}).value_or("cancel");
  if (action == "accept") {
    const json::object* content = object_at(answered, {"content"});
    return json::object{{"action", "accept"}, {"content", content ? *content : json::object()}};
  }
  return json::object{{"action", action == "decline" ? "decline" : "cancel"}};
}

json::object form_answer(const json::object& params, const ToolCall* call) {
  const json::value* mode = params.if_contains("mode");
  const bool is_form = !mode || (mode->is_string() && mode->get_string() == "form");
  const InputPolicy policy = call ? call->policy : InputPolicy::decline;
  if (policy == InputPolicy::accept_defaults && is_form) {
    return json::object{{"action", "accept"}, {"content", form_defaults(params)}};
  }
  if (policy == InputPolicy::ask && is_form) return asked_answer(*call, params);
  return json::object{{"action", "decline"}};
}

// The result for a question, or the error that answers it: a method no client of ours answers,
// or a form whose members aren't of MCP's types (it is never put to the user).
std::expected<json::object, json::object> answer_question(std::string_view method, const json::object& params, const ToolCall* call) {
  if (method == "elicitation/create") {
    if (auto fault = question_type_fault(params)) {
      return std::unexpected(json::object{{"code", -32602}, {"message", "Invalid params: " + *fault}});
    }
    return form_answer(params, call);
  }
  if (method == "roots/list") return json::object{{"roots", json::array()}};
  if (method == "ping") return json::object();
  return std::unexpected(json::object{{"code", -32601}, {"message", "Method not found"}});
}

}  // namespace

ServerRequestHandler question_handler(const ToolCall* call) {
  return [call](const json::object& request) {
    const std::string method = text_at(json::value(request), {"method"}).value_or("");
    const json::value* params = request.if_contains("params");
    static const json::object no_params;
    const json::object& given = params && params->is_object() ? params->get_object() : no_params;
    json::object response{{"jsonrpc", "2.0"}, {"id", request.at("id")}};
    if (auto result = answer_question(method, given, call)) {
      response["result"] = std::move(*result);
    } else {
      response["error"] = std::move(result.error());
    }
    return response;
  };
}

// The answers to a stateless server's questions, under the keys it gave them; a question left
// unanswered is one the server must do without.
json::object input_responses(const json::object& requests, const ToolCall& call) {
  json::object responses;
  for (const auto& question : requests) {
    const json::value& asked = question.value();
    const std::string method = text_at(asked, {"method"}).value_or("");
    const json::object* params = object_at(asked, {"params"});
    if (auto result = answer_question(method, params ? *params : json::object(), &call)) {
      responses[question.key()] = std::move(*result);
    }
  }
  return responses;
}

}  // namespace probe
