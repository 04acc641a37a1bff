#include "probe/protocol.h"

#include "probe/connecting.h"
#include "probe/conversation.h"
#include "probe/offer.h"
#include "probe/questions.h"
#include "probe/tool_call.h"

namespace probe {

namespace json = boost::json;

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
  conversation.on_request = question_handler(call ? &*call : nullptr);
  auto connected = connect(conversation);
  if (!connected) return failed_outcome(std::move(connected.error()));
  TestOutcome outcome;
  outcome.ok = true;
  Offer offer = read_offer(conversation, *connected);
  const json::object& server = offer.details.at("server").get_object();
  if (server.at("name").is_string()) outcome.server_name = std::string(server.at("name").get_string());
  if (server.at("version").is_string()) outcome.server_version = std::string(server.at("version").get_string());
  for (const auto& tool : offer.tools) {
    if (auto name = text_at(tool, {"name"})) outcome.tools.push_back(without_controls(*name));
  }
  if (call) {
    auto result = run_tool_call(conversation, offer, *call);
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
