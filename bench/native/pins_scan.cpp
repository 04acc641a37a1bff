// Scanning and fingerprinting 500 tools of 20 servers, as 20 tests' reviews do (without the pin
// file's write): the tools are the clean fixture's, renamed. Prints the median of RUNS runs in ms.
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "pins/description_scan.h"
#include "pins/pin_sets.h"

namespace json = boost::json;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream file(argv[1]);
  std::stringstream text;
  text << file.rdbuf();
  const json::array samples = json::parse(text.str()).as_array();
  json::array source;
  for (const auto& sample : samples) {
    for (const auto& tool : sample.at("details").at("tools").as_array()) source.push_back(tool);
  }
  std::vector<json::object> servers(20);
  for (int s = 0; s < 20; ++s) {
    json::array tools;
    for (int t = 0; t < 25; ++t) {
      json::object tool = source[(s * 25 + t) % source.size()].as_object();
      tool["name"] = "tool_" + std::to_string(s) + "_" + std::to_string(t);
      tools.push_back(std::move(tool));
    }
    servers[s] = json::object{{"instructions", nullptr}, {"tools", std::move(tools)}, {"prompts", json::array()}, {"resources", json::array()}};
  }
  const std::vector<std::string> others{"send_email", "list_chats"};
  const int runs = std::getenv("RUNS") ? std::atoi(std::getenv("RUNS")) : 9;
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t findings = 0;
    for (const auto& details : servers) {
      findings += pins::scan_offer(details, others).at("count").to_number<std::size_t>();
      findings += pins::tool_set_of(details, nullptr, "now").size() == 0;
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (findings != 0) std::fprintf(stderr, "unexpected findings: %zu\n", findings);
  }
  std::ranges::sort(times);
  std::printf("%.1f\n", times[times.size() / 2]);
}
