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

void answer(const std::string& mode, const json::object& request, std::vector<std::thread>& pending) {
  const auto* method = request.if_contains("method");
  std::string name = method && method->is_string() ? std::string(method->as_string()) : "";
  if (name == "initialize" && mode == "slow") {
    pending.emplace_back([] {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      send(json::object{{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"capabilities", json::object{}}, {"serverInfo", server_info}}}});
    });
    return;
  }
  if (name == "initialize") {
    if (mode == "silent" || mode == "invalid-utf8" || mode == "stay-alive-silent") return;
    if (mode == "init-error") {
      send(json::object{{"jsonrpc", "2.0"}, {"id", 1}, {"error", {{"code", -32602}, {"message", "bad version"}}}});
      return;
    }
    send(json::object{{"jsonrpc", "2.0"}, {"method", "notifications/message"}, {"params", {{"level", "info"}}}});
    send(json::object{{"jsonrpc", "2.0"}, {"id", 99}, {"result", json::object{}}});
    json::object capabilities;
    if (mode != "no-tools") capabilities["tools"] = json::object{};
    json::object info = server_info;
    if (mode == "numeric-version") info["version"] = 2;
    json::value protocol = request.at("params").at("protocolVersion");
    json::value id = mode == "string-id" ? json::value("1") : json::value(1);
    send(json::object{{"jsonrpc", "2.0"},
                      {"id", id},
                      {"result", {{"protocolVersion", protocol}, {"capabilities", capabilities}, {"serverInfo", info}}}});
    if (mode == "echo-env") write_err("TOKEN=" + variable("TOKEN") + " PATH=" + variable("PATH") + "\n");
  }
  if (name == "tools/list" && mode != "no-tool-answer") {
    send(json::object{{"jsonrpc", "2.0"}, {"id", 2}, {"result", tools()}});
  }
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
