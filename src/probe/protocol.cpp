#include "probe/protocol.h"

#include <algorithm>

#include "app_identity.h"
#include "config/json_writer.h"
#include "probe/tool_headers.h"

namespace probe {
namespace {

namespace json = boost::json;

constexpr int most_pages = 100;
constexpr int most_input_rounds = 10;
constexpr std::int64_t unsupported_version_code = -32022;

const json::value* member_at(const json::value& value, std::initializer_list<std::string_view> path) {
  const json::value* current = &value;
  for (std::string_view key : path) {
    if (!current->is_object()) return nullptr;
    current = current->get_object().if_contains(key);
    if (!current) return nullptr;
  }
  return current;
}

const json::object* object_at(const json::value& value, std::initializer_list<std::string_view> path) {
  const json::value* found = member_at(value, path);
  return found && found->is_object() ? &found->get_object() : nullptr;
}

std::optional<std::string> text_at(const json::value& value, std::initializer_list<std::string_view> path) {
  const json::value* found = member_at(value, path);
  if (!found || !found->is_string()) return std::nullopt;
  return std::string(found->get_string());
}

bool is_handshake_revision(std::string_view version) {
  return std::ranges::find(handshake_revisions, version) != std::end(handshake_revisions);
}

std::string revisions_spoken() {
  return std::string(handshake_revisions[std::size(handshake_revisions) - 1]) + " to " + std::string(stateless_revision);
}

std::vector<std::string> texts_of(const json::value* list) {
  std::vector<std::string> texts;
  if (!list || !list->is_array()) return texts;
  for (const auto& item : list->get_array()) {
    if (item.is_string()) texts.emplace_back(without_controls(item.get_string()));
  }
  return texts;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const auto& piece : texts) text += (text.empty() ? "" : ", ") + piece;
  return text;
}

std::string speaks_only(const std::vector<std::string>& versions) {
  return "This server speaks only MCP " + joined(versions) + "; Morvane speaks MCP " + revisions_spoken() +
         ". Update the server, or check with its maker which revision it needs.";
}

std::string rpc_error_text(const json::value& error) {
  std::string text = without_controls(text_at(error, {"message"}).value_or(""));
  if (const json::value* code = member_at(error, {"code"}); code && code->is_number()) {
    text += (text.empty() ? "" : " ") + ("(" + config::to_compact_json(*code) + ")");
  }
  return text.empty() ? config::to_compact_json(error) : text;
}

std::optional<std::int64_t> error_code(const json::value& error) {
  const json::value* code = member_at(error, {"code"});
  if (!code || !code->is_int64()) return std::nullopt;
  return code->get_int64();
}

// One conversation's state: the revision spoken and the next request id.
struct Conversation {
  Channel& channel;
  bool stateless = true;
  std::string version = std::string(stateless_revision);
  bool initialized = false;  // the handshake is done: the version header goes with each message
  std::int64_t next_id = 1;
  ServerRequestHandler on_request;
};

json::object client_info() { return json::object{{"name", "morvane"}, {"version", app_identity::version}}; }

// Forms are answered (declined unless the caller chose otherwise), so the capability is declared.
json::object client_capabilities() { return json::object{{"elicitation", json::object{{"form", json::object()}}}}; }

json::object request_meta(const Conversation& conversation) {
  return json::object{{"io.modelcontextprotocol/protocolVersion", conversation.version},
                      {"io.modelcontextprotocol/clientCapabilities", client_capabilities()},
                      {"io.modelcontextprotocol/clientInfo", client_info()}};
}

// The name a request is about, for the Mcp-Name header.
std::optional<std::string> request_name(std::string_view method, const json::object& params) {
  const char* key = method == "resources/read" ? "uri" : (method == "tools/call" || method == "prompts/get") ? "name" : nullptr;
  if (!key) return std::nullopt;
  const json::value* name = params.if_contains(key);
  return name && name->is_string() ? std::optional<std::string>(name->get_string()) : std::nullopt;
}

Outgoing request(Conversation& conversation, std::string_view method, json::object params,
                 platform::HttpHeaders extra_headers = {}) {
  const std::int64_t id = conversation.next_id++;
  Outgoing outgoing;
  outgoing.answer_id = id;
  outgoing.stateless = conversation.stateless;
  if (conversation.stateless) {
    json::object meta = request_meta(conversation);
    if (const json::value* own = params.if_contains("_meta"); own && own->is_object()) {
      for (const auto& member : own->get_object()) meta[member.key()] = member.value();
    }
    params["_meta"] = std::move(meta);
    outgoing.headers.emplace_back("MCP-Protocol-Version", conversation.version);
    outgoing.headers.emplace_back("Mcp-Method", std::string(method));
    if (auto name = request_name(method, params)) outgoing.headers.emplace_back("Mcp-Name", mcp_header_value(*name));
    for (auto& header : extra_headers) outgoing.headers.push_back(std::move(header));
  } else if (conversation.initialized) {
    outgoing.headers.emplace_back("MCP-Protocol-Version", conversation.version);
  }
  outgoing.message = json::object{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
  return outgoing;
}

// What a request came back with: the answer message, or why there is none.
std::expected<json::value, ExchangeFailure> ask(Conversation& conversation, const Outgoing& outgoing) {
  auto answered = conversation.channel.exchange(outgoing, conversation.on_request);
  if (!answered) return std::unexpected(answered.error());
  if (!*answered) return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::failed, "The server sent no answer.", 0});
  return std::move(**answered);
}

// ---- Connecting ----------------------------------------------------------------------------

enum class Verdict { stateless, retry, handshake, refused };

struct ProbeReading {
  Verdict verdict = Verdict::handshake;
  std::string message;  // when refused
};

ProbeReading read_unsupported_version(const json::value& error, bool retried) {
  const std::vector<std::string> supported = texts_of(member_at(error, {"data", "supported"}));
  if (supported.empty()) return {Verdict::handshake, {}};
  if (std::ranges::find(supported, stateless_revision) != supported.end()) {
    if (!retried) return {Verdict::retry, {}};
    return {Verdict::refused, "The server refused MCP " + std::string(stateless_revision) +
                                  " although it says it speaks it: " + rpc_error_text(error)};
  }
  if (std::ranges::any_of(supported, is_handshake_revision)) return {Verdict::handshake, {}};
  return {Verdict::refused, speaks_only(supported)};
}

ProbeReading read_discover_answer(const json::value& answer, bool retried) {
  if (const json::value* error = member_at(answer, {"error"})) {
    if (error_code(*error) == unsupported_version_code) return read_unsupported_version(*error, retried);
    return {Verdict::handshake, {}};
  }
  const json::value* versions = member_at(answer, {"result", "supportedVersions"});
  if (!versions || !versions->is_array() || !object_at(answer, {"result", "capabilities"})) return {Verdict::handshake, {}};
  const std::vector<std::string> supported = texts_of(versions);
  if (std::ranges::find(supported, stateless_revision) != supported.end()) return {Verdict::stateless, {}};
  return {Verdict::handshake, {}};
}

// A failed probe: a remote server's refusal or breakdown is the answer; a started server that
// closed or stayed silent is one of the earlier revisions.
std::optional<std::string> probe_failure(Conversation& conversation, const ExchangeFailure& failure) {
  using Kind = ExchangeFailure::Kind;
  if (failure.kind == Kind::http_status) {
    if (failure.http_status >= 500 || failure.http_status == 401 || failure.http_status == 403) return failure.message;
    return std::nullopt;
  }
  if ((failure.kind == Kind::closed || failure.kind == Kind::timed_out) &&
      conversation.channel.probe_failure_means_handshake()) {
    if (failure.kind == Kind::closed && !conversation.channel.restart()) return failure.message;
    return std::nullopt;
  }
  return failure.message;
}

struct Connection {
  json::object result;  // the discover or initialize result
  std::optional<std::int64_t> probe_id;
};

using Connected = std::expected<Connection, std::string>;

Connected start_handshake(Conversation& conversation, std::optional<std::int64_t> probe_id);

Connected discover(Conversation& conversation) {
  for (bool retried = false;; retried = true) {
    const Outgoing probe = request(conversation, "server/discover", json::object());
    auto answer = ask(conversation, probe);
    if (!answer) {
      if (auto stop = probe_failure(conversation, answer.error())) return std::unexpected(*stop);
      return start_handshake(conversation, answer.error().kind == ExchangeFailure::Kind::timed_out
                                               ? probe.answer_id
                                               : std::nullopt);
    }
    const ProbeReading reading = read_discover_answer(*answer, retried);
    switch (reading.verdict) {
      case Verdict::stateless:
        return Connection{answer->at("result").get_object(), std::nullopt};
      case Verdict::retry:
        continue;
      case Verdict::refused:
        return std::unexpected(reading.message);
      case Verdict::handshake:
        return start_handshake(conversation, std::nullopt);
    }
  }
}

json::object initialize_params(std::string_view version) {
  return json::object{{"protocolVersion", version}, {"capabilities", client_capabilities()}, {"clientInfo", client_info()}};
}

// A version both sides speak, from a refusal that lists the server's.
std::optional<std::string> mutual_handshake_version(const json::value& error) {
  for (const auto& version : texts_of(member_at(error, {"data", "supported"}))) {
    if (is_handshake_revision(version)) return version;
  }
  return std::nullopt;
}

// The stateless probe timed out and the handshake was refused: a slow server of the new
// revision may have answered the probe meanwhile.
std::optional<json::object> late_stateless_answer(Conversation& conversation, std::optional<std::int64_t> probe_id) {
  if (!probe_id) return std::nullopt;
  auto late = conversation.channel.late_answer(*probe_id);
  if (!late || read_discover_answer(*late, true).verdict != Verdict::stateless) return std::nullopt;
  return late->at("result").get_object();
}

Connected start_handshake(Conversation& conversation, std::optional<std::int64_t> probe_id) {
  conversation.stateless = false;
  std::string offered(handshake_revisions[0]);
  for (bool retried = false;; retried = true) {
    auto answer = ask(conversation, request(conversation, "initialize", initialize_params(offered)));
    if (!answer) return std::unexpected(answer.error().message);
    if (const json::value* error = member_at(*answer, {"error"})) {
      if (auto late = late_stateless_answer(conversation, probe_id)) {
        conversation.stateless = true;
        return Connection{std::move(*late), std::nullopt};
      }
      auto mutual = mutual_handshake_version(*error);
      if (mutual && !retried && *mutual != offered) {
        offered = *mutual;
        continue;
      }
      const std::vector<std::string> supported = texts_of(member_at(*error, {"data", "supported"}));
      if (!supported.empty() && !mutual) return std::unexpected(speaks_only(supported));
      return std::unexpected("The server refused to start a session: " + rpc_error_text(*error));
    }
    const json::object* result = object_at(*answer, {"result"});
    if (!result) return std::unexpected(std::string("The server answered the handshake without a result."));
    const std::string version = text_at(*answer, {"result", "protocolVersion"}).value_or("");
    if (!is_handshake_revision(version)) {
      return std::unexpected(speaks_only({version.empty() ? std::string("(no version named)") : without_controls(version)}));
    }
    conversation.version = version;
    conversation.initialized = true;
    Outgoing initialized;
    initialized.message = json::object{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};
    initialized.headers.emplace_back("MCP-Protocol-Version", version);
    (void)conversation.channel.exchange(initialized, conversation.on_request);
    return Connection{*result, probe_id};
  }
}

// ---- What the server offers ----------------------------------------------------------------

// Every page of a list, at most most_pages of them; a failing page ends the list.
json::array read_list(Conversation& conversation, std::string_view method, std::string_view key) {
  json::array items;
  std::optional<std::string> cursor;
  for (int page = 0; page < most_pages; ++page) {
    json::object params;
    if (cursor) params["cursor"] = *cursor;
    auto answer = ask(conversation, request(conversation, method, std::move(params)));
    if (!answer) break;
    const json::value* list = member_at(*answer, {"result", key});
    if (!list || !list->is_array()) break;
    for (const auto& item : list->get_array()) {
      if (item.is_object()) items.push_back(item);
    }
    auto next = text_at(*answer, {"result", "nextCursor"});
    if (!next || next == cursor) break;
    cursor = std::move(next);
  }
  return items;
}

json::value optional_text(std::optional<std::string> text) {
  return text ? json::value(without_controls(*text)) : json::value(nullptr);
}

const json::value* server_info(const json::object& result) {
  if (const json::value* info = result.if_contains("serverInfo"); info && info->is_object()) return info;
  if (const json::value* meta = result.if_contains("_meta"); meta && meta->is_object()) {
    if (const json::value* info = meta->get_object().if_contains("io.modelcontextprotocol/serverInfo"); info && info->is_object()) {
      return info;
    }
  }
  return nullptr;
}

struct Offer {
  json::object details;
  json::array tools;  // the usable ones
};

Offer read_offer(Conversation& conversation, const json::object& connected) {
  Offer offer;
  json::object& details = offer.details;
  details["protocol_version"] = conversation.version;
  const json::value* info = server_info(connected);
  details["server"] = json::object{{"name", optional_text(info ? text_at(*info, {"name"}) : std::nullopt)},
                                   {"version", optional_text(info ? text_at(*info, {"version"}) : std::nullopt)},
                                   {"title", optional_text(info ? text_at(*info, {"title"}) : std::nullopt)}};
  const json::value result_value(connected);
  details["instructions"] = optional_text(text_at(result_value, {"instructions"}));
  const json::object* capabilities = object_at(result_value, {"capabilities"});
  details["capabilities"] = capabilities ? *capabilities : json::object();
  auto offers = [&](std::string_view name) { return capabilities && capabilities->contains(name); };
  json::array refused;
  if (offers("tools")) {
    for (auto& tool : read_list(conversation, "tools/list", "tools")) {
      if (auto fault = tool_header_fault(tool.get_object())) {
        refused.push_back(json::object{{"name", optional_text(text_at(tool, {"name"}))}, {"reason", *fault}});
      } else {
        offer.tools.push_back(std::move(tool));
      }
    }
  }
  details["tools"] = offer.tools;
  details["refused_tools"] = std::move(refused);
  details["prompts"] = offers("prompts") ? read_list(conversation, "prompts/list", "prompts") : json::array();
  details["resources"] = offers("resources") ? read_list(conversation, "resources/list", "resources") : json::array();
  return offer;
}

// ---- Questions the server asks ---------------------------------------------------------------

// The requested form's defaults (SEP-1034), for a caller that accepts them.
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

// ---- Calling a tool --------------------------------------------------------------------------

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
  const json::value* content = result.if_contains("content");
  const json::value* structured = result.if_contains("structuredContent");
  const json::value* is_error = result.if_contains("isError");
  return json::object{{"content", content && content->is_array() ? *content : json::array()},
                      {"structuredContent", structured ? *structured : json::value(nullptr)},
                      {"isError", is_error && is_error->is_bool() && is_error->get_bool()}};
}

std::expected<json::object, std::string> call_tool(Conversation& conversation, const Offer& offer, const ToolCall& call) {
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
                          {"inputResponses", input_responses(questions ? *questions : json::object(), call.policy)}};
    if (const json::value* state = result->if_contains("requestState")) params["requestState"] = *state;
  }
  return std::unexpected("The server kept asking questions after " + std::to_string(most_input_rounds) + " rounds; the call was stopped.");
}

}  // namespace

TestOutcome failed_outcome(std::string message) {
  TestOutcome outcome;
  outcome.error = std::move(message);
  return outcome;
}

bool is_answer(const json::value& message, std::int64_t id) {
  const json::value* found = member_at(message, {"id"});
  if (!found || member_at(message, {"method"})) return false;
  if (found->is_int64()) return found->get_int64() == id;
  return found->is_uint64() && id >= 0 && found->get_uint64() == static_cast<std::uint64_t>(id);
}

bool is_server_request(const json::value& message) {
  const json::value* method = member_at(message, {"method"});
  return method && method->is_string() && member_at(message, {"id"});
}

std::string without_controls(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C1 controls are U+0080..U+009F: C2 80..C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      ++i;
      continue;
    }
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) continue;
    kept.push_back(text[i]);
  }
  return kept;
}

TestOutcome converse(Channel& channel, const std::optional<ToolCall>& call) {
  Conversation conversation{channel};
  conversation.on_request = question_handler(call ? call->policy : InputPolicy::decline);
  auto connected = channel.carries_stateless() ? discover(conversation) : start_handshake(conversation, std::nullopt);
  if (!connected) return failed_outcome(std::move(connected.error()));
  TestOutcome outcome;
  outcome.ok = true;
  Offer offer = read_offer(conversation, connected->result);
  const json::object& server = offer.details.at("server").get_object();
  if (server.at("name").is_string()) outcome.server_name = std::string(server.at("name").get_string());
  if (server.at("version").is_string()) outcome.server_version = std::string(server.at("version").get_string());
  for (const auto& tool : offer.tools) {
    if (auto name = text_at(tool, {"name"})) outcome.tools.push_back(without_controls(*name));
  }
  if (call) {
    auto result = call_tool(conversation, offer, *call);
    if (result) {
      outcome.call = std::move(*result);
    } else {
      outcome.ok = false;
      outcome.error = std::move(result.error());
    }
  }
  outcome.details = std::move(offer.details);
  return outcome;
}

}  // namespace probe
