#include "probe/connecting.h"

#include <algorithm>

namespace probe {

namespace json = boost::json;

namespace {

constexpr std::int64_t unsupported_version_code = -32022;

bool is_handshake_revision(std::string_view version) {
  return std::ranges::find(handshake_revisions, version) != std::end(handshake_revisions);
}

std::string revisions_spoken() {
  return std::string(handshake_revisions[std::size(handshake_revisions) - 1]) + " to " + std::string(stateless_revision);
}

std::string speaks_only(const std::vector<std::string>& versions) {
  return "This server speaks only MCP " + joined(versions) + "; Morvane speaks MCP " + revisions_spoken() +
         ". Update the server, or check with its maker which revision it needs.";
}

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
    const Outgoing probe = request(conversation, probe_method, json::object());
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

}  // namespace

std::expected<json::object, std::string> connect(Conversation& conversation) {
  auto connected = conversation.channel.carries_stateless() ? discover(conversation) : start_handshake(conversation, std::nullopt);
  if (!connected) return std::unexpected(std::move(connected.error()));
  return std::move(connected->result);
}

}  // namespace probe
