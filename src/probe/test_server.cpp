/*
 * Runs a server entry once and reports the outcome as a JSON object. Both public functions go
 * through run_test, which puts the stop flag in force, lets run_test_once refuse the entry or
 * choose a transport, and then turns a cancelled run into a cancelled outcome. They differ in
 * whether a tool call is passed along and in the result they build. Failures come back as fields
 * of that result.
 */
#include "probe/test_server.h"

#include <chrono>

#include "config/formats/json/json_writer.h"
#include "platform/stop_scope.h"
#include "probe/remote_test.h"

namespace probe {
namespace {

namespace json = boost::json;

// A command wins over an address when an entry has both. An object with neither a command nor a
// text address still goes to run_stdio_test, which answers "No command".
TestOutcome run_test_once(const json::value& entry, const TestLimits& limits, const SignInOptions& sign_in,
                          const std::optional<ToolCall>& call) {
  // Searching the entry's whole text finds the placeholder wherever it sits, such as in an
  // argument, an env value or a header, before anything is started.
  if (config::to_compact_json(entry).find("${input:") != std::string::npos) {
    return failed_outcome(
        "This server uses a VS Code password prompt (${input:\u2026}). VS Code asks for it when the server starts, so "
        "it can't be tested here. Start it from VS Code's MCP: List Servers.");
  }
  if (!entry.is_object()) return failed_outcome("No command");
  const json::object& object = entry.get_object();
  if (!object.contains("command")) {
    const json::value* url = object.if_contains("url");
    // httpUrl is read only when url is absent; a url that isn't text doesn't fall back to it.
    if (!url) url = object.if_contains("httpUrl");
    if (url && url->is_string()) {
      const json::value* type = object.if_contains("type");
      if (type && type->is_string() && type->get_string() == "ws") {
        return failed_outcome("Testing WebSocket servers isn't supported yet.");
      }
      return run_remote_test(object, url->get_string(), limits.http_request, sign_in, call);
    }
  }
  return run_stdio_test(object, limits.stdio, call);
}

// A cancelled run says so, whatever failure its waits ended with.
TestOutcome run_test(const json::value& entry, const TestLimits& limits, const SignInOptions& sign_in,
                     const std::optional<ToolCall>& call) {
  // The scope must be in place before the run, whose waits poll for a stop, and must last until
  // the check below. Without a flag in the limits, the stop already in force stays in use.
  platform::StopScope scope(limits.stop ? limits.stop : platform::current_stop());
  TestOutcome outcome = run_test_once(entry, limits, sign_in, call);
  // This replaces a success as well, so a run that finishes just as the user cancels is still
  // reported as cancelled.
  if (platform::stop_requested()) {
    outcome.ok = false;
    outcome.error = std::string(cancelled_text);
    outcome.error_kind = "cancelled";
  }
  return outcome;
}

json::value optional_text(const std::optional<std::string>& text) {
  return text ? json::value(*text) : json::value(nullptr);
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// A failure points at the error output only when the server wrote some.
std::string error_for(const TestOutcome& outcome) {
  // Must match the ending used by the stdio transport's messages, leading space included, or the
  // swap silently stops working. With no error output, "No response after 45s. See the error
  // output below." becomes "No response after 45s. It wrote nothing to its error output."
  constexpr std::string_view pointer = " See the error output below.";
  if (!outcome.stderr_text.empty() || !outcome.error.ends_with(pointer)) return outcome.error;
  return outcome.error.substr(0, outcome.error.size() - pointer.size()) + " It wrote nothing to its error output.";
}

}  // namespace

json::object test_server(const json::value& entry, const TestLimits& limits, const SignInOptions& sign_in) {
  const auto start = std::chrono::steady_clock::now();
  TestOutcome outcome = run_test(entry, limits, sign_in, std::nullopt);
  json::array tools;
  for (const auto& tool : outcome.tools) tools.emplace_back(tool);
  // Every key is present either way: a failure gives empty tools and null for name, version and
  // details, a success gives null for error and error_kind. The error output is included in both
  // cases.
  return json::object{{"ok", outcome.ok},
                      {"server_name", optional_text(outcome.ok ? outcome.server_name : std::nullopt)},
                      {"server_version", optional_text(outcome.ok ? outcome.server_version : std::nullopt)},
                      {"tools", outcome.ok ? std::move(tools) : json::array()},
                      {"details", outcome.ok ? json::value(std::move(outcome.details)) : json::value(nullptr)},
                      {"error", outcome.ok ? json::value(nullptr) : json::value(error_for(outcome))},
                      {"error_kind", optional_text(outcome.ok ? std::nullopt : outcome.error_kind)},
                      {"stderr", outcome.stderr_text},
                      {"elapsed_ms", since(start).count()}};
}

json::object call_tool(const json::value& entry, const ToolCall& call, const TestLimits& limits, const SignInOptions& sign_in) {
  const auto start = std::chrono::steady_clock::now();
  TestOutcome outcome = run_test(entry, limits, sign_in, call);
  // Success needs both a good conversation and a tool answer. Otherwise an empty answer stands in,
  // so the result keeps the same keys.
  const bool called = outcome.ok && outcome.call;
  json::object result = called ? std::move(*outcome.call) : json::object{{"content", json::array()},
                                                                         {"structuredContent", nullptr},
                                                                         {"isError", false}};
  // These are assigned after the tool's answer is moved in, so they replace any keys of the same
  // name in it.
  result["ok"] = called;
  // Read even after a failure, so a protocol version that was recorded before the call failed is
  // still reported.
  const json::value* version = outcome.details.if_contains("protocol_version");
  result["protocol_version"] = version ? *version : json::value(nullptr);
  result["error"] = called ? json::value(nullptr) : json::value(error_for(outcome));
  result["error_kind"] = optional_text(called ? std::nullopt : outcome.error_kind);
  result["stderr"] = outcome.stderr_text;
  result["elapsed_ms"] = since(start).count();
  return result;
}

}  // namespace probe
