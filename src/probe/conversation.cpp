#include "probe/conversation.h"

#include "app_identity.h"
#include "config/formats/json/json_writer.h"
#include "probe/tool_headers.h"

namespace probe {

namespace json = boost::json;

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

json::object client_info() { return json::object{{"name", "morvane"}, {"version", app_identity::version}}; }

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
                 platform::HttpHeaders extra_headers) {
  const std::int64_t id = method == probe_method ? conversation.next_probe_id++ : conversation.next_id++;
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

}  // namespace probe
