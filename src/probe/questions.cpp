#include "probe/questions.h"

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

json::object form_answer(const json::object& params, InputPolicy policy) {
  const json::value* mode = params.if_contains("mode");
  const bool is_form = !mode || (mode->is_string() && mode->get_string() == "form");
  if (policy == InputPolicy::accept_defaults && is_form) {
    return json::object{{"action", "accept"}, {"content", form_defaults(params)}};
  }
  return json::object{{"action", "decline"}};
}

// The result for a question, or nothing when the question isn't one a client of ours answers.
std::optional<json::object> answer_question(std::string_view method, const json::object& params, InputPolicy policy) {
  if (method == "elicitation/create") return form_answer(params, policy);
  if (method == "roots/list") return json::object{{"roots", json::array()}};
  if (method == "ping") return json::object();
  return std::nullopt;
}

}  // namespace

ServerRequestHandler question_handler(InputPolicy policy) {
  return [policy](const json::object& request) {
    const std::string method = text_at(json::value(request), {"method"}).value_or("");
    const json::value* params = request.if_contains("params");
    static const json::object no_params;
    const json::object& given = params && params->is_object() ? params->get_object() : no_params;
    json::object response{{"jsonrpc", "2.0"}, {"id", request.at("id")}};
    if (auto result = answer_question(method, given, policy)) {
      response["result"] = std::move(*result);
    } else {
      response["error"] = json::object{{"code", -32601}, {"message", "Method not found"}};
    }
    return response;
  };
}

// The answers to a stateless server's questions, under the keys it gave them.
json::object input_responses(const json::object& requests, InputPolicy policy) {
  json::object responses;
  for (const auto& question : requests) {
    const json::value& asked = question.value();
    const std::string method = text_at(asked, {"method"}).value_or("");
    const json::object* params = object_at(asked, {"params"});
    if (auto result = answer_question(method, params ? *params : json::object(), policy)) {
      responses[question.key()] = std::move(*result);
    }
  }
  return responses;
}

}  // namespace probe
