#include "probe/variables.h"

#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/paths.h"

namespace probe {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A value that refers back to itself through ${env:…} would expand without end; a text that
// needs more replacements than this is not a real configuration.
constexpr int most_env_replacements = 1000;

}  // namespace

std::string expand_editor_variables(std::string_view input) {
  std::string text(input);
  if (text.find("${") == std::string::npos) return text;
  auto profile = platform::profile_folder();
  replace_all(text, "${userHome}", profile ? platform::path_to_utf8(*profile) : std::string());
  replace_all(text, "${pathSeparator}", platform::path_separator());
  replace_all(text, "${/}", platform::path_separator());
  for (int replaced = 0; replaced < most_env_replacements; ++replaced) {
    auto start = text.find("${env:");
    if (start == std::string::npos) break;
    auto end = text.find('}', start);
    if (end == std::string::npos) break;
    std::string name = text.substr(start + 6, end - start - 6);
    text.replace(start, end - start + 1, platform::environment_variable(name.c_str()).value_or(""));
  }
  return text;
}

std::string expand_env_references(std::string_view input) {
  const std::string text = expand_editor_variables(input);
  std::string result;
  std::size_t at = 0;
  while (true) {
    auto start = text.find("${", at);
    if (start == std::string::npos) break;
    auto end = text.find('}', start);
    if (end == std::string::npos) break;
    result.append(text, at, start - at);
    std::string inner = text.substr(start + 2, end - start - 2);
    auto marker = inner.find(":-");
    std::string name = marker == std::string::npos ? inner : inner.substr(0, marker);
    auto value = platform::environment_variable(name.c_str());
    if (value && !value->empty()) {
      result += *value;
    } else if (marker != std::string::npos) {
      result += inner.substr(marker + 2);
    } else {
      result.append(text, start, end - start + 1);
    }
    at = end + 1;
  }
  result.append(text, at);
  return result;
}

}  // namespace probe
