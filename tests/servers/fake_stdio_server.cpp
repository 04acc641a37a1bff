// A small MCP server over standard streams whose behaviour the tests choose by name, built for
// the platform under test (node can't be started as a child under Wine).
// Usage: fake_stdio_server MODE [ARGUMENTS...]; the mode echo-args writes its arguments to the
// error output as a JSON array before answering. With FAKE_SERVER_STARTED set it only creates
// that file and ends; the mode hold keeps a file open for a while.
#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

namespace json = boost::json;

std::mutex output_lock;

void write_out(const std::string& bytes) {
  std::lock_guard lock(output_lock);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void write_err(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

void send(const json::value& message) { write_out(json::serialize(message) + "\n"); }

#ifdef _WIN32
std::string utf8(const std::wstring& wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// Splits the command line the way programs built with today's Microsoft C runtime do (node,
// python, uv): 2n backslashes before a quote give n and toggle quoting, 2n+1 give n and a quote,
// and "" inside quotes is one quote that keeps quoting on. The program's name is taken up to the
// first blank outside quotes, with no escapes.
std::vector<std::string> split_command_line(const wchar_t* line) {
  std::vector<std::string> words;
  std::wstring word;
  bool quoted = false;
  for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
    if (*line == L'"') quoted = !quoted; else word.push_back(*line);
  }
  words.push_back(utf8(word));
  while (*line) {
    while (*line == L' ' || *line == L'\t') ++line;
    if (!*line) break;
    word.clear();
    quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
      std::size_t backslashes = 0;
      while (line[0] == L'\\') ++backslashes, ++line;
      if (*line != L'"') {
        word.append(backslashes, L'\\');
        if (!*line || (!quoted && (*line == L' ' || *line == L'\t'))) { --line; break; }
        word.push_back(*line);
        continue;
      }
      word.append(backslashes / 2, L'\\');
      if (backslashes % 2) word.push_back(L'"');
      else if (quoted && line[1] == L'"') word.push_back(L'"'), ++line;
      else quoted = !quoted;
    }
    words.push_back(utf8(word));
    if (*line) ++line;
  }
  return words;
}
#endif

// The arguments as the program received them, in UTF-8.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return split_command_line(GetCommandLineW());
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "undefined";
}

const json::object server_info{{"name", "fake"}, {"version", "1.2.3"}};

json::value tools() {
  return json::object{
      {"tools", json::array{json::object{{"name", "first"}}, json::object{{"title", "no name"}},
                            json::object{{"name", 7}}, json::object{{"name", "second"}}}}};
}

json::value result_of(const json::value& id, json::value result) {
  return json::object{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json::value error_of(const json::value& id, int code, std::string message, json::value data = nullptr) {
  json::object error{{"code", code}, {"message", std::move(message)}};
  if (!data.is_null()) error["data"] = std::move(data);
  return json::object{{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}};
}

// Pages of two tools each, the cursor naming the next page.
json::value tool_page(const json::object& request) {
  const json::value* params = request.if_contains("params");
  const json::value* cursor = params && params->is_object() ? params->as_object().if_contains("cursor") : nullptr;
  const int page = cursor && cursor->is_string() ? std::stoi(std::string(cursor->as_string())) : 0;
  json::object result{{"tools", json::array{json::object{{"name", "tool-" + std::to_string(2 * page)}},
                                            json::object{{"name", "tool-" + std::to_string(2 * page + 1)}}}}};
  if (page < 2) result["nextCursor"] = std::to_string(page + 1);
  return result;
}

// The stateless revision's modes: "stateless" speaks only it (the handshake is refused),
// "exit-on-discover" ends at the probe as some servers of the earlier revisions do,
// "discover-2099" and "init-2099" name only a revision from the future.
bool answer_stateless(const std::string& mode, const std::string& name, const json::object& request) {
  const json::value id = request.at("id");
  if (name == "server/discover") {
    if (mode == "stateless" || mode == "paged") {
      send(result_of(id, {{"supportedVersions", json::array{"2026-07-28"}},
                          {"capabilities", {{"tools", json::object{}}}},
                          {"serverInfo", {{"name", "fake-stateless"}, {"version", "2.0.0"}}},
                          {"instructions", "Use \u001b[31mfirst\u001b[0m."}}));
      return true;
    }
    if (mode == "exit-on-discover") std::exit(0);
    if (mode == "discover-2099") {
      send(error_of(id, -32022, "Unsupported protocol version", {{"supported", json::array{"2099-01-01"}}, {"requested", "2026-07-28"}}));
      return true;
    }
    if (mode != "silent-probe" && mode != "silent" && mode != "stay-alive-silent" && mode != "invalid-utf8") {
      send(error_of(id, -32601, "Method not found"));
    }
    return true;
  }
  if (name == "initialize" && mode == "stateless") {
    send(error_of(id, -32022, "Unsupported protocol version", {{"supported", json::array{"2026-07-28"}}, {"requested", "2025-11-25"}}));
    return true;
  }
  if (name == "initialize" && mode == "init-2099") {
    send(result_of(id, {{"protocolVersion", "2099-01-01"}, {"capabilities", json::object{}}, {"serverInfo", server_info}}));
    return true;
  }
  if (name == "tools/list" && mode == "paged") {
    send(result_of(id, tool_page(request)));
    return true;
  }
  return false;
}

void answer(const std::string& mode, const json::object& request, std::vector<std::thread>& pending) {
  const auto* method = request.if_contains("method");
  std::string name = method && method->is_string() ? std::string(method->as_string()) : "";
  if (!request.contains("id")) return;
  const json::value id = request.at("id");
  if (answer_stateless(mode, name, request)) return;
  if (name == "initialize" && mode == "slow") {
    pending.emplace_back([id] {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      send(result_of(id, {{"capabilities", json::object{}}, {"serverInfo", server_info}}));
    });
    return;
  }
  if (name == "initialize") {
    if (mode == "silent" || mode == "invalid-utf8" || mode == "stay-alive-silent") return;
    if (mode == "init-error") {
      send(error_of(id, -32602, "bad version"));
      return;
    }
    send(json::object{{"jsonrpc", "2.0"}, {"method", "notifications/message"}, {"params", {{"level", "info"}}}});
    send(json::object{{"jsonrpc", "2.0"}, {"id", 99}, {"result", json::object{}}});
    json::object capabilities;
    if (mode != "no-tools") capabilities["tools"] = json::object{};
    json::object info = server_info;
    if (mode == "numeric-version") info["version"] = 2;
    json::value protocol = request.at("params").at("protocolVersion");
    json::value answer_id = mode == "string-id" ? json::value(json::serialize(id)) : id;
    send(result_of(answer_id, {{"protocolVersion", protocol}, {"capabilities", capabilities}, {"serverInfo", info}}));
    if (mode == "echo-env") write_err("TOKEN=" + variable("TOKEN") + " PATH=" + variable("PATH") + "\n");
  }
  if (name == "tools/list" && mode != "no-tool-answer") send(result_of(id, tools()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = arguments(argc, argv);
  // Standing in for another program (Claude Desktop): record the start and end at once.
  if (const char* started = std::getenv("FAKE_SERVER_STARTED")) {
    std::FILE* record = std::fopen(started, "wb");
    if (record) std::fclose(record);
    return 0;
  }
  std::string mode = args.size() > 1 ? args[1] : "answer";
  // Each start adds a line to FAKE_SERVER_STARTS, for tests that count how often a server ran.
  if (const char* starts = std::getenv("FAKE_SERVER_STARTS")) {
    std::ofstream(starts, std::ios::app) << mode << "\n";
  }
  // hold FILE MS: keeps the file open (as editors and scanners do) for that long, having created
  // FILE.held once it is open.
  if (mode == "hold" && args.size() > 3) {
    std::ifstream held(args[2], std::ios::binary);
    std::ofstream(args[2] + ".held").put('x');
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args[3])));
    return held ? 0 : 1;
  }
  if (mode == "echo-args") {
    json::array rest;
    for (std::size_t i = 2; i < args.size(); ++i) rest.emplace_back(args[i]);
    write_err(json::serialize(rest) + "\n");
  }
  if (mode == "stderr-5000") {
    std::string text(999, 'e');
    for (int i = 0; i < 2000; ++i) text += "\xc3\xa9";
    write_err(text + "end");
  }
  if (mode == "log-lines") write_out("starting up...\n\n{\"partial\":\n");
  if (mode == "invalid-utf8") write_out("\x7b\xff\xfe\x7d\x0a");
  if (mode == "exit-at-once") return 4;

  std::vector<std::thread> pending;
  std::string line;
  while (std::getline(std::cin, line)) {
    boost::system::error_code ec;
    json::value request = json::parse(line, ec);
    if (!ec && request.is_object()) answer(mode, request.as_object(), pending);
  }
  for (auto& thread : pending) thread.join();
  while (mode == "stay-alive") std::this_thread::sleep_for(std::chrono::seconds(1));
  return 0;
}
